#include "tools/zebsim/Fleet.h"

#include <cstdio>
#include <functional>
#include <map>

namespace zebsim {

namespace {

// One row of the model table. The low byte of serialHigh must stay zero, because generateFleet()
// ORs a per-device number into it.
struct Model {
  const char* typeGui;
  const char* kind;
  uint32_t serialHigh;
  int lines;
};

// Device type number in the top byte of the serial's first word.
constexpr Model kModels[] = {
    {"NVX Dome 2100", "Camera", 0x21000100, 1},
    {"NVX Bullet 4300", "Camera", 0x21000300, 1},
    {"NVX Encoder 8", "Encoder", 0x33000200, 8},
    {"NVX Panorama 7000", "Camera", 0xF21A0500, 1},
};

// Reads an integer from a JSON integer or from text. Base 0 lets strtoll take the radix from the
// prefix, so "0x40" gives 64 and "010" gives 8. The end pointer must reach the terminator, which
// refuses "12ab", and the empty check is needed because strtoll stops at the terminator there too.
// Fractions give nullopt.
std::optional<int64_t> number(const nlohmann::json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    char* end = nullptr;
    long long n = std::strtoll(s.c_str(), &end, 0);
    if (!s.empty() && end && *end == 0) return n;
  }
  return std::nullopt;
}

}  // namespace

std::vector<Device> generateFleet(const FleetRecipe& recipe) {
  std::vector<Device> fleet;
  uint64_t macBase = 0;
  // Packs the six bytes, first one highest, into a number so that adding an index carries across
  // bytes.
  for (uint8_t b : recipe.firstMac) macBase = macBase << 8 | b;
  for (int n = 0; n < recipe.count; ++n) {
    int i = recipe.firstIndex + n;
    const Model& m = kModels[i % std::size(kModels)];
    Device d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %04d", m.kind, i + 1);
    d.name = buf;
    d.friendlyName = m.typeGui;
    d.typeGui = m.typeGui;
    d.lines = m.lines;
    // The mask keeps the number inside the low byte, so it wraps after 256 devices and never
    // reaches the model's bytes: i = 0 gives 0x21000107, and i = 256 gives the same.
    d.serialHigh = m.serialHigh | uint32_t((i + 7) & 0xFF);
    d.serialLow = 0x06500123;
    uint64_t mac = macBase + uint64_t(i);
    for (int k = 5; k >= 0; --k) {
      d.mac[k] = uint8_t(mac);
      mac >>= 8;
    }
    d.ip = recipe.firstIp + uint32_t(i);
    d.mask = prefixMask(recipe.prefix);
    d.gateway = recipe.gateway;
    fleet.push_back(std::move(d));
  }
  return fleet;
}

bool applyDeviceJson(Device& d, const nlohmann::json& json, std::string& error) {
  if (!json.is_object()) {
    error = "a device must be an object";
    return false;
  }
  using J = const nlohmann::json&;
  auto text = [](std::string& field) {
    return [&field](J v) {
      if (!v.is_string()) return false;
      field = v.get<std::string>();
      return true;
    };
  };
  auto flag = [](bool& field) {
    return [&field](J v) {
      if (!v.is_boolean()) return false;
      field = v.get<bool>();
      return true;
    };
  };
  auto integer = [](int& field, int64_t lo, int64_t hi) {
    return [&field, lo, hi](J v) {
      auto n = number(v);
      if (!n || *n < lo || *n > hi) return false;
      field = int(*n);
      return true;
    };
  };
  auto port = [](uint16_t& field) {
    return [&field](J v) {
      auto n = number(v);
      if (!n || *n < 1 || *n > 65535) return false;
      field = uint16_t(*n);
      return true;
    };
  };
  auto address = [](uint32_t& field) {
    return [&field](J v) {
      if (!v.is_string()) return false;
      auto ip = parseIp(v.get<std::string>());
      if (!ip) return false;
      field = *ip;
      return true;
    };
  };
  const std::map<std::string, std::function<bool(J)>> keys = {
      {"name", text(d.name)},
      {"friendly_name", text(d.friendlyName)},
      {"type_gui", text(d.typeGui)},
      {"capabilities", text(d.capabilities)},
      {"lines",
       [&](J v) {
         if (v.is_null()) {
           d.lines.reset();
           return true;
         }
         auto n = number(v);
         if (!n) return false;
         d.lines = int(*n);
         return true;
       }},
      {"serial",
       [&](J v) {
         unsigned long hi, lo;
         char tail;
         if (!v.is_string() ||
             std::sscanf(v.get<std::string>().c_str(), "%lx:%lx%c", &hi, &lo, &tail) != 2)
           return false;
         d.serialHigh = uint32_t(hi);
         d.serialLow = uint32_t(lo);
         return true;
       }},
      {"device_type",
       [&](J v) {
         auto n = number(v);
         if (!n || *n < 0 || *n > 255) return false;
         d.serialHigh = (d.serialHigh & 0x00FFFFFF) | uint32_t(*n) << 24;
         return true;
       }},
      {"mac",
       [&](J v) {
         if (!v.is_string()) return false;
         auto m = parseMac(v.get<std::string>());
         if (!m) return false;
         d.mac = *m;
         return true;
       }},
      {"ip", address(d.ip)},
      {"mask", address(d.mask)},
      {"gateway", address(d.gateway)},
      {"dhcp", flag(d.dhcp)},
      {"http_port", port(d.httpPort)},
      {"https_port", port(d.httpsPort)},
      {"zeb_port", port(d.zebPort)},
      {"extra_xml",
       [&](J v) {
         if (!v.is_object()) return false;
         for (auto& [k, t] : v.items()) {
           if (!t.is_string() || k.empty()) return false;
           d.extraXml[k] = t.get<std::string>();
         }
         return true;
       }},
      {"user", text(d.user)},
      {"password", text(d.password)},
      {"challenge", flag(d.challenge)},
      {"privilege", integer(d.privilege, 0, 255)},
      {"register_result", integer(d.registerResult, 0, 255)},
      {"login_error", integer(d.loginError, 0, 0xFFFF)},
      {"answers",
       [&](J v) {
         static const std::map<std::string, AnswerSet> m = {{"both", AnswerSet::Both},
                                                            {"binary", AnswerSet::Binary},
                                                            {"xml", AnswerSet::Xml},
                                                            {"none", AnswerSet::None}};
         if (!v.is_string() || !m.count(v.get<std::string>())) return false;
         d.answers = m.at(v.get<std::string>());
         return true;
       }},
      {"xml_first", flag(d.xmlFirst)},
      {"drop_binary_pct", integer(d.dropBinaryPct, 0, 100)},
      {"drop_xml_pct", integer(d.dropXmlPct, 0, 100)},
      {"duplicates", integer(d.duplicates, 0, 100)},
      {"foreign_request_id", flag(d.foreignRequestId)},
      {"broadcast",
       [&](J v) {
         static const std::map<std::string, BroadcastMode> m = {{"auto", BroadcastMode::Auto},
                                                                {"always", BroadcastMode::Always},
                                                                {"never", BroadcastMode::Never}};
         if (!v.is_string() || !m.count(v.get<std::string>())) return false;
         d.broadcast = m.at(v.get<std::string>());
         return true;
       }},
      {"answer_delay_ms", integer(d.answerDelayMs, 0, 600000)},
      {"set_address_delay_ms", integer(d.setAddressDelayMs, 0, 600000)},
      {"reboot_ms", integer(d.rebootMs, 0, 600000)},
      {"report_zero_ip_ms", integer(d.reportZeroIpMs, 0, 600000)},
      {"report_link_local_ms", integer(d.reportLinkLocalMs, 0, 600000)},
      {"ignore_set_address", flag(d.ignoreSetAddress)},
      {"take_ip",
       [&](J v) {
         if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
           d.takeIp = 0;
           return true;
         }
         return address(d.takeIp)(v);
       }},
      {"dhcp_delay_ms", integer(d.dhcpDelayMs, 0, 600000)},
      {"ignore_commands", flag(d.ignoreCommands)},
      {"snapshot", flag(d.snapshot)},
      {"mac_request_error", integer(d.macRequestError, 0, 0xFFFF)},
      {"mac_request_delay_ms", integer(d.macRequestDelayMs, 0, 600000)},
      {"keepalive_ms", integer(d.keepAliveMs, 0, 3600000)},
      {"keepalive_skip_every", integer(d.keepAliveSkipEvery, 0, 1000000)},
      {"faults",
       [&](J v) {
         if (!v.is_array()) return false;
         d.faults.clear();
         static const std::map<std::string, ZebFault::Kind> kinds = {
             {"error", ZebFault::Kind::Error},
             {"delay", ZebFault::Kind::Delay},
             {"silent", ZebFault::Kind::Silent},
             {"reset", ZebFault::Kind::Reset},
             {"garbage", ZebFault::Kind::Garbage}};
         for (J f : v) {
           if (!f.is_object() || !f.contains("kind") || !f["kind"].is_string() ||
               !kinds.count(f["kind"].get<std::string>()))
             return false;
           ZebFault fault;
           fault.kind = kinds.at(f["kind"].get<std::string>());
           for (auto& [k, val] : f.items()) {
             auto n = number(val);
             if (k == "kind") continue;
             if (!n) return false;
             if (k == "command") fault.command = uint32_t(*n);
             else if (k == "code") fault.code = int(*n);
             else if (k == "delay_ms") fault.delayMs = int(*n);
             else if (k == "times") fault.times = int(*n);
             else return false;
           }
           d.faults.push_back(fault);
         }
         return true;
       }},
  };
  for (auto& [key, value] : json.items()) {
    auto it = keys.find(key);
    if (it == keys.end()) {
      error = "unknown device key \"" + key + "\"";
      return false;
    }
    if (!it->second(value)) {
      error = "bad value for \"" + key + "\": " + value.dump();
      return false;
    }
  }
  return true;
}

nlohmann::json deviceToJson(const Device& d) {
  static const char* answers[] = {"both", "binary", "xml", "none"};
  static const char* broadcast[] = {"auto", "always", "never"};
  static const char* kinds[] = {"error", "delay", "silent", "reset", "garbage"};
  char serial[20];
  std::snprintf(serial, sizeof serial, "%08lx:%08lx", (unsigned long)d.serialHigh,
                (unsigned long)d.serialLow);
  nlohmann::json faults = nlohmann::json::array();
  for (const auto& f : d.faults) {
    nlohmann::json j = {{"kind", kinds[int(f.kind)]},
                        {"code", f.code},
                        {"delay_ms", f.delayMs},
                        {"times", f.times}};
    if (f.command) {
      char word[12];
      std::snprintf(word, sizeof word, "0x%08x", *f.command);
      j["command"] = word;
    }
    faults.push_back(j);
  }
  return {
      {"name", d.name},
      {"friendly_name", d.friendlyName},
      {"type_gui", d.typeGui},
      {"capabilities", d.capabilities},
      {"lines", d.lines ? nlohmann::json(*d.lines) : nlohmann::json()},
      {"serial", serial},
      {"mac", formatMac(d.mac)},
      {"ip", formatIp(d.ip)},
      {"mask", formatIp(d.mask)},
      {"gateway", formatIp(d.gateway)},
      {"dhcp", d.dhcp},
      {"http_port", d.httpPort},
      {"https_port", d.httpsPort},
      {"zeb_port", d.zebPort},
      {"extra_xml", d.extraXml},
      {"user", d.user},
      {"password", d.password},
      {"challenge", d.challenge},
      {"privilege", d.privilege},
      {"register_result", d.registerResult},
      {"login_error", d.loginError},
      {"answers", answers[int(d.answers)]},
      {"xml_first", d.xmlFirst},
      {"drop_binary_pct", d.dropBinaryPct},
      {"drop_xml_pct", d.dropXmlPct},
      {"duplicates", d.duplicates},
      {"foreign_request_id", d.foreignRequestId},
      {"broadcast", broadcast[int(d.broadcast)]},
      {"answer_delay_ms", d.answerDelayMs},
      {"set_address_delay_ms", d.setAddressDelayMs},
      {"reboot_ms", d.rebootMs},
      {"report_zero_ip_ms", d.reportZeroIpMs},
      {"report_link_local_ms", d.reportLinkLocalMs},
      {"ignore_set_address", d.ignoreSetAddress},
      {"take_ip", d.takeIp ? nlohmann::json(formatIp(d.takeIp)) : nlohmann::json()},
      {"dhcp_delay_ms", d.dhcpDelayMs},
      {"ignore_commands", d.ignoreCommands},
      {"snapshot", d.snapshot},
      {"mac_request_error", d.macRequestError},
      {"mac_request_delay_ms", d.macRequestDelayMs},
      {"keepalive_ms", d.keepAliveMs},
      {"keepalive_skip_every", d.keepAliveSkipEvery},
      {"faults", faults},
  };
}

std::optional<std::vector<Device>> loadFleet(const nlohmann::json& fleet, std::string& error) {
  if (!fleet.is_object()) {
    error = "the fleet must be an object";
    return std::nullopt;
  }
  for (auto& [key, value] : fleet.items()) {
    if (key != "defaults" && key != "generate" && key != "devices") {
      error = "unknown fleet key \"" + key + "\"";
      return std::nullopt;
    }
  }
  nlohmann::json defaults = fleet.value("defaults", nlohmann::json::object());
  std::vector<Device> devices;
  if (fleet.contains("generate")) {
    const auto& g = fleet["generate"];
    FleetRecipe recipe;
    // at(), get() and optional's value() throw on a missing count, a wrong type or an unreadable
    // address, and the one catch turns them all into the same message.
    try {
      recipe.count = g.at("count").get<int>();
      if (g.contains("first_ip"))
        recipe.firstIp = parseIp(g["first_ip"].get<std::string>()).value();
      if (g.contains("prefix")) recipe.prefix = g["prefix"].get<int>();
      if (g.contains("gateway")) recipe.gateway = parseIp(g["gateway"].get<std::string>()).value();
      if (g.contains("first_mac"))
        recipe.firstMac = parseMac(g["first_mac"].get<std::string>()).value();
    } catch (const std::exception&) {
      error = "bad \"generate\" section";
      return std::nullopt;
    }
    // Checked before generateFleet(), so the count bounds the work and prefixMask() gets a length
    // from 0 to 32.
    if (recipe.count < 0 || recipe.count > kMaxDevices || recipe.prefix < 0 || recipe.prefix > 32) {
      error = "bad \"generate\" section";
      return std::nullopt;
    }
    devices = generateFleet(recipe);
    for (auto& d : devices)
      if (!applyDeviceJson(d, defaults, error)) return std::nullopt;
  }
  if (fleet.contains("devices")) {
    if (!fleet["devices"].is_array()) {
      error = "\"devices\" must be an array";
      return std::nullopt;
    }
    // Counts within the "devices" array for the message, from 0, while devices.size() is the
    // position in the whole fleet.
    int n = 0;
    for (const auto& j : fleet["devices"]) {
      // A listed device starts as a generated one of its position, so few keys suffice.
      FleetRecipe recipe;
      recipe.count = 1;
      // After 100 generated devices the first listed one gets index 100 and starts as "Camera
      // 0101".
      recipe.firstIndex = int(devices.size());
      Device d = generateFleet(recipe).front();
      // The order matters: the device's own keys come last and win over the defaults.
      if (!applyDeviceJson(d, defaults, error) || !applyDeviceJson(d, j, error)) {
        error = "device " + std::to_string(n) + ": " + error;
        return std::nullopt;
      }
      devices.push_back(std::move(d));
      ++n;
    }
  }
  if (devices.size() > size_t(kMaxDevices)) {
    error = "more than " + std::to_string(kMaxDevices) + " devices";
    return std::nullopt;
  }
  return devices;
}

}  // namespace zebsim
