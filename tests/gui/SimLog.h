#pragma once
// What the lab's simulated devices received: zebsim's JSON-lines log ($LANVO_LAB_SIM_LOG), read
// afresh on every call. For GUI tests that run in a lab (panel-lab.sh).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace guitest {

// The logged events of `kind` ("set-address", "command", "mac-request", ...), all of them or
// only those for `mac` ("02-4c-56-00-00-01").
std::vector<nlohmann::json> simEvents(const std::string& kind, const std::string& mac = "");

// Events that change or reach a device: set-address, command, mac-request, connect.
std::vector<nlohmann::json> simContacts();

}  // namespace guitest
