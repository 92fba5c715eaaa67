#include "source/src/config/DeviceResult.h"

#include <cstdio>

#include "protocol/packet/ErrorCodes.h"
#include "source/src/devices/PlanAddressCheck.h"

namespace lanvo {
namespace {

// A code the device sent in its error reply: its own (up to 0xFF) or an extended one (0xF0xx).
// The library's codes from 0x101 (time-out, no connection, reset) mean it never answered.
bool deviceCode(int code) { return (code > 0 && code <= zebplus::UnknownError) || code >= 0xF000; }

std::string requestReason(const char* what, int code) {
  if (!deviceCode(code)) return "no answer";
  char text[64];
  std::snprintf(text, sizeof text, "refused the %s (error 0x%x)", what,
                static_cast<unsigned>(code));
  return text;
}

}  // namespace

const char* DeviceResult::word() const {
  switch (stage) {
    case Stage::kNone: return "";
    case Stage::kWaiting: return "waiting";
    case Stage::kAddressTaken: return "address taken";
    case Stage::kSettingDnsAndName: return "setting DNS and name";
    case Stage::kDone: return "done";
    case Stage::kFailed: return "failed";
  }
  return "";
}

std::string DeviceResult::text() const {
  if (stage == Stage::kFailed && !reason.empty()) return std::string("failed: ") + reason;
  return word();
}

DeviceResult DeviceResult::refusedRow(RowRefusal why) {
  return failure(why == RowRefusal::kUnusableMac ? "not a usable MAC address"
                                                 : "same MAC address as another device");
}

std::string failureReason(ConfigJob::Failure failure, int dnsResult, int nameResult,
                          const IpAddress& reported) {
  using F = ConfigJob::Failure;
  switch (failure) {
    case F::kNone: return {};
    case F::kNeverReported: return "never reported the new address";
    case F::kVanished: return "vanished from the scans";
    case F::kThirdAddress: return "reported another address (" + reported.toString() + ")";
    case F::kLoginRefused: return "login refused";
    case F::kPlainLoginRefused: return kPlainLoginRefusedReason;
    case F::kRefusedNoMac: return "not a usable MAC address";
    case F::kRefusedDuplicate: return "same MAC address as another device";
    case F::kRefusedNoAddress: return "no new address planned";
    case F::kRefusedNoUrl: return "no address to reach the device at";
    case F::kAddressInUse: return "the new address is in use";
    case F::kDnsRequest:
    case F::kNameRequest:
    case F::kBothRequests: break;
  }
  // The login is refused once for the connection, so both requests may carry it.
  if (dnsResult == zebplus::PlainLoginRefused || nameResult == zebplus::PlainLoginRefused)
    return kPlainLoginRefusedReason;
  if (dnsResult == zebplus::LoginRefused || nameResult == zebplus::LoginRefused)
    return "login refused";
  const std::string dns =
      failure == F::kNameRequest ? std::string() : requestReason("DNS server", dnsResult);
  const std::string name =
      failure == F::kDnsRequest ? std::string() : requestReason("name", nameResult);
  if (dns.empty()) return name;
  if (name.empty() || name == dns) return dns;
  return dns + "; " + name;
}

DeviceResult resultOf(const ConfigJob& job) {
  switch (job.state()) {
    case ConfigJob::kDone: return {DeviceResult::Stage::kDone, {}};
    case ConfigJob::kFailed:
      if (job.failure() == ConfigJob::Failure::kAddressInUse)
        return DeviceResult::failure(inUseText(job.newAddress(), job.inUseBy()));
      return DeviceResult::failure(
          failureReason(job.failure(), job.dnsResult(), job.nameResult(), job.reportedAddress()));
    case ConfigJob::kRequests: return {DeviceResult::Stage::kSettingDnsAndName, {}};
    default:
      return {
          job.addressTaken() ? DeviceResult::Stage::kAddressTaken : DeviceResult::Stage::kWaiting,
          {}};
  }
}

bool operator==(const DeviceResult& a, const DeviceResult& b) {
  return a.stage == b.stage && a.reason == b.reason;
}

}  // namespace lanvo
