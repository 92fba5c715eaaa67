// zebsim: one process that plays many ZEB+ devices for tests, benchmarks and demos. Run it
// only inside a lab network namespace (scripts/lab): it answers broadcasts and takes
// addresses on the interface it is given.
//
//   zebsim [--fleet FILE | --devices N [--subnet A.B.C.D/P] [--gateway G]]
//          [--set KEY=VALUE]...   device key for every device (Fleet.h), VALUE as JSON or text
//          [--interface IF]       keep the devices' addresses on IF (else touch no address)
//          [--own-links]          with --interface: each device's address goes on the link
//                                 whose MAC is the device's (scripts/lab --own-links)
//          [--log FILE]           JSON-lines event log ("-": standard output)
//          [--ready-file FILE]    created once every socket listens
//          [--dhcp-server | --dhcp-pool FIRST-LAST]
//          [--pace-ms MS [--pace-burst N]] [--seed N]
//          [--print-fleet]         write the fleet as a fleet file to standard output and stop
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/zebsim/AddressTable.h"
#include "tools/zebsim/DeviceTable.h"
#include "tools/zebsim/DiscoveryService.h"
#include "tools/zebsim/EventLog.h"
#include "tools/zebsim/EventLoop.h"
#include "tools/zebsim/Fleet.h"
#include "tools/zebsim/ZebService.h"

using namespace zebsim;

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "zebsim: " << message << "\n";
  std::exit(1);
}

int toInt(const std::string& text, const char* option) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  if (text.empty() || *end != 0 || v < 0 || v > 1000000000)
    fail(std::string("bad number for ") + option);
  return int(v);
}

}  // namespace

int main(int argc, char** argv) {
  // Thousands of devices hold thousands of sockets (listeners and client sessions): the soft
  // limit of descriptors goes up to the hard one.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  std::string fleetFile, interfaceName, logFile, readyFile;
  bool printFleet = false, ownLinks = false;
  FleetRecipe recipe;
  recipe.count = -1;
  nlohmann::json overrides = nlohmann::json::object();
  DiscoveryOptions options;
  options.seed = std::random_device{}();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value for " + a);
      return argv[++i];
    };
    if (a == "--fleet") fleetFile = value();
    else if (a == "--devices") recipe.count = toInt(value(), "--devices");
    else if (a == "--subnet") {
      std::string v = value();
      size_t slash = v.find('/');
      auto ip = parseIp(v.substr(0, slash));
      if (!ip || slash == std::string::npos) fail("--subnet needs A.B.C.D/PREFIX");
      recipe.firstIp = *ip;
      recipe.prefix = toInt(v.substr(slash + 1), "--subnet");
      if (recipe.prefix > 32) fail("bad prefix");
    } else if (a == "--gateway") {
      auto ip = parseIp(value());
      if (!ip) fail("bad --gateway");
      recipe.gateway = *ip;
    } else if (a == "--set") {
      std::string v = value();
      size_t eq = v.find('=');
      if (eq == std::string::npos) fail("--set needs KEY=VALUE");
      std::string text = v.substr(eq + 1);
      nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
      overrides[v.substr(0, eq)] = parsed.is_discarded() ? nlohmann::json(text) : parsed;
    } else if (a == "--interface") interfaceName = value();
    else if (a == "--own-links") ownLinks = true;
    else if (a == "--log") logFile = value();
    else if (a == "--ready-file") readyFile = value();
    else if (a == "--dhcp-server") options.dhcpServer = true;
    else if (a == "--print-fleet") printFleet = true;
    else if (a == "--dhcp-pool") {
      std::string v = value();
      size_t dash = v.find('-');
      auto first = parseIp(v.substr(0, dash));
      auto last = dash == std::string::npos ? std::nullopt : parseIp(v.substr(dash + 1));
      if (!first || !last || *last < *first) fail("--dhcp-pool needs FIRST-LAST");
      options.poolFirst = *first;
      options.poolLast = *last;
    } else if (a == "--pace-ms") options.paceMs = toInt(value(), "--pace-ms");
    else if (a == "--pace-burst") options.paceBurst = std::max(1, toInt(value(), "--pace-burst"));
    else if (a == "--seed") options.seed = uint32_t(toInt(value(), "--seed"));
    else if (a == "-h" || a == "--help") {
      std::cout
          << "usage: zebsim [--fleet FILE | --devices N [--subnet A.B.C.D/P] [--gateway G]]\n"
             "              [--set KEY=VALUE]... [--interface IF [--own-links]] [--log FILE]\n"
             "              [--ready-file FILE]\n"
             "              [--dhcp-server | --dhcp-pool FIRST-LAST] [--pace-ms MS "
             "[--pace-burst N]]\n"
             "              [--seed N] [--print-fleet]\n";
      return 0;
    } else fail("unknown option " + a);
  }

  std::string error;
  std::vector<Device> devices;
  if (!fleetFile.empty()) {
    std::ifstream in(fleetFile);
    if (!in) fail("cannot read " + fleetFile);
    nlohmann::json fleet = nlohmann::json::parse(in, nullptr, false);
    if (fleet.is_discarded()) fail(fleetFile + " is not JSON");
    auto loaded = loadFleet(fleet, error);
    if (!loaded) fail(fleetFile + ": " + error);
    devices = std::move(*loaded);
  } else {
    if (recipe.count < 0) recipe.count = 8;
    if (recipe.count > kMaxDevices) fail("at most " + std::to_string(kMaxDevices) + " devices");
    devices = generateFleet(recipe);
  }
  for (auto& d : devices)
    if (!applyDeviceJson(d, overrides, error)) fail("--set: " + error);

  if (printFleet) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& d : devices) list.push_back(deviceToJson(d));
    std::cout << nlohmann::json{{"devices", list}}.dump(1) << "\n";
    return 0;
  }

  EventLoop loop;
  EventLog log;
  if (!logFile.empty() && !log.open(logFile, loop.now())) fail("cannot write " + logFile);
  AddressTable addresses;
  if (!interfaceName.empty()) {
    if (!addresses.open(interfaceName, ownLinks, error)) fail(error);
    options.interfaceIndex = addresses.interfaceIndex();
    options.ownLinks = ownLinks;
  } else if (ownLinks) {
    fail("--own-links needs --interface");
  }
  options.setSource = addresses.active();
  DeviceTable table(std::move(devices), addresses);
  if (!table.installAddresses(error)) fail("device addresses: " + error);
  DiscoveryService discovery(loop, table, log, options);
  if (!discovery.open(error)) fail(error);
  ZebService zeb(loop, table, log);
  if (!zeb.open(error)) fail(error);

  log.write({{"kind", "started"}, {"devices", table.size()}}, loop.now());
  if (!readyFile.empty()) {
    int fd = ::open(readyFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write " + readyFile);
    ::close(fd);
  }
  loop.run();
  addresses.clear();
  return 0;
}
