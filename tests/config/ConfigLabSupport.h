#pragma once
// Shared steps of the configuration-run lab tests and the configure-run benchmark: one scan window
// into a DeviceList, a planned run through the core, and what zebsim's log says each device
// received.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "protocol/discovery/NetworkScanner.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/ConfigRunLoop.h"
#include "source/src/config/PlanJobs.h"
#include "source/src/devices/DeviceList.h"
#include "source/src/devices/Utf8.h"

namespace lanvo::lab {

// One scan window, read into the list as the window's scan timer does.
inline void scanInto(DeviceList& list) {
  zebplus::NetworkScanner::triggerScan(6, 255, 0, nullptr, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  list.rebuildFromScan();
}

inline int rowOf(const DeviceList& list, const std::string& mac) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list.entry(i).mac.toString() == mac) return static_cast<int>(i);
  return -1;
}

// What zebsim's log says a device ended up with.
struct Received {
  std::string ip, mask, gateway;  // last address taken
  std::string via;                // "set-address" or "dhcp"
  std::string dns;                // last DNS request applied
  std::string name;               // last name request applied
  int setAddress = 0;             // set-address datagrams that reached it
  int nameRequests = 0;
};

inline std::map<std::string, Received> readSimLog() {
  std::map<std::string, Received> byMac;
  const char* path = std::getenv("LANVO_LAB_SIM_LOG");
  if (!path) return byMac;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
    if (e.is_discarded() || !e.contains("kind")) continue;
    const std::string kind = e["kind"];
    const std::string mac = e.value("mac", "");
    if (kind == "address-taken" && !e.contains("error")) {
      Received& r = byMac[mac];
      r.ip = e["ip"];
      r.mask = e["mask"];
      r.gateway = e["gateway"];
      r.via = e["via"];
    } else if (kind == "set-address") {
      ++byMac[mac].setAddress;
    } else if ((kind == "dns" || kind == "name") && !e.contains("fault") &&
               !e.contains("malformed")) {
      Received& r = byMac[mac];
      if (kind == "dns") {
        r.dns = e["dns"];
      } else {
        r.name = e["name"];
        ++r.nameRequests;
      }
    }
  }
  return byMac;
}

// A finished manual run, job by job.
struct Outcome {
  int result = 0;
  RunCounts counts;
  std::map<std::string, int> state;  // MAC -> final job state
  double seconds = 0;
};

inline Outcome runToResult(ConfigJobManager& manager) {
  Outcome o;
  const auto begin = std::chrono::steady_clock::now();
  manager.startAll();
  o.result = static_cast<int>(runToEnd(manager));
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  o.counts = countJobs(manager);
  for (const auto& [mac, job] : manager.jobs()) o.state[mac.toString()] = job->state();
  return o;
}

}  // namespace lanvo::lab
