#pragma once
// Fleet: the set of devices one simulator plays, read from a fleet file (JSON) or
// generated from a count. Called once at start-up by main.
//
// Fleet file:
//   {
//     "defaults": { device keys applied to every device },
//     "generate": { "count": 100, "first_ip": "10.77.1.1", "prefix": 16,
//                   "gateway": "10.77.0.254", "first_mac": "02-4c-56-00-00-01" },
//     (a listed device without ip or mac gets the next generated ones)
//     "devices":  [ { device keys }, ... ]        (after the generated ones)
//   }
// Device keys (defaults in brackets):
//   identity  name ["Camera 0001"...], friendly_name, type_gui, capabilities [""], lines,
//             serial ["21000107:06500123"] or device_type (number, sets the serial's top byte),
//             mac, ip, mask, gateway, dhcp [false], http_port [80], https_port [443],
//             zeb_port [1756], extra_xml {element: text}
//   login     user ["mavu"], password [""], challenge [true], privilege [3],
//             register_result [1], login_error [0xA0]
//             (a device with challenge takes the plain login only for user names that
//             start with "cookie", which clients send without asking for a challenge)
//   scan      answers ["both"|"binary"|"xml"|"none"], xml_first [false],
//             drop_binary_pct [0], drop_xml_pct [0], duplicates [0],
//             foreign_request_id [false], broadcast ["auto"|"always"|"never"],
//             answer_delay_ms [0]
//   commands  set_address_delay_ms [300], reboot_ms [0], ignore_set_address [false],
//             dhcp_delay_ms [300], ignore_commands [false], snapshot [true],
//             mac_request_error [0x40], mac_request_delay_ms [0] (the reply to a request by
//             MAC, the snapshot, leaves this much later),
//             report_zero_ip_ms [0], report_link_local_ms [0] (after taking a new address the
//             scan answers report 0.0.0.0, or 169.254.x.y, this long, as while restarting)
//   ZEB+      keepalive_ms [10000], keepalive_skip_every [0],
//             faults [ {"command": "0x00241431" (any when absent),
//                       "kind": "error"|"delay"|"silent"|"reset"|"garbage",
//                       "code": 0x70, "delay_ms": 4000, "times": 1 (unlimited when absent)} ]
// Numbers may also be written as strings ("0x40"). Unknown keys are errors.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/zebsim/Device.h"

namespace zebsim {

struct FleetRecipe {
  int count = 0;
  int firstIndex = 0;             // position of the first device; addresses and MACs count from it
  uint32_t firstIp = 0x0A4D0101;  // 10.77.1.1
  int prefix = 16;
  uint32_t gateway = 0x0A4D00FE;  // 10.77.0.254
  Mac firstMac = {0x02, 0x4c, 0x56, 0x00, 0x00, 0x01};
};

// Up to this many devices per simulator.
constexpr int kMaxDevices = 10000;

// `count` generated devices: consecutive addresses and MACs, a mix of cameras and encoders.
std::vector<Device> generateFleet(const FleetRecipe& recipe);
// Applies the keys of `json` to `d`; false with a message on an unknown key or bad value.
bool applyDeviceJson(Device& d, const nlohmann::json& json, std::string& error);
// Every key of `d`, in the form applyDeviceJson reads (run-time state left out).
nlohmann::json deviceToJson(const Device& d);
// A whole fleet file's content; nullopt with a message when it is not valid.
std::optional<std::vector<Device>> loadFleet(const nlohmann::json& fleet, std::string& error);

}  // namespace zebsim
