/*
 * Turns the simulator's JSON-lines log into events and filters them, keeping the order of the
 * file. Both filters start from readLog, so without the variable or a readable file they return an
 * empty list and no error.
 */
#include "tests/gui/SimLog.h"

#include <cstdlib>
#include <fstream>

namespace guitest {

namespace {

std::vector<nlohmann::json> readLog() {
  std::vector<nlohmann::json> events;
  const char* path = std::getenv("LANVO_LAB_SIM_LOG");
  if (path == nullptr) return events;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Parsing with exceptions off turns a malformed line, such as one cut short, into a discarded
    // value, which is then skipped.
    nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_discarded()) events.push_back(std::move(event));
  }
  return events;
}

}  // namespace

std::vector<nlohmann::json> simEvents(const std::string& kind, const std::string& mac) {
  std::vector<nlohmann::json> found;
  for (nlohmann::json& event : readLog()) {
    if (event.value("kind", "") != kind) continue;
    if (!mac.empty() && event.value("mac", "") != mac) continue;
    found.push_back(std::move(event));
  }
  return found;
}

std::vector<nlohmann::json> simContacts() {
  std::vector<nlohmann::json> found;
  for (nlohmann::json& event : readLog()) {
    std::string kind = event.value("kind", "");
    if (kind == "set-address" || kind == "command" || kind == "mac-request" || kind == "connect")
      found.push_back(std::move(event));
  }
  return found;
}

}  // namespace guitest
