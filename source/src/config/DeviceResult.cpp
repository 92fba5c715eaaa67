#include "source/src/config/DeviceResult.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "protocol/packet/ErrorCodes.h"
#include "source/src/devices/PlanAddressCheck.h"
#include "source/src/devices/Translate.h"

namespace lanvo {
namespace {

// Every reason a failure gives, as a format: the run report and lanvo-cli keep it in English,
// the window shows it translated (shownReason reads a reason back against these).
constexpr const char* kNoAnswer = translatable("no answer");
// TRANSLATORS: a device's answer to the request that sets its DNS server; %s is a code like 0x70.
constexpr const char* kDnsRefused = translatable("refused the DNS server (error %s)");
// TRANSLATORS: a device's answer to the request that sets its name; %s is a code like 0x70.
constexpr const char* kNameRefused = translatable("refused the name (error %s)");
constexpr const char* kNeverReported = translatable("never reported the new address");
constexpr const char* kVanished = translatable("vanished from the scans");
// TRANSLATORS: %s is an IPv4 address the device took instead of its old or new one.
constexpr const char* kThirdAddress = translatable("reported another address (%s)");
constexpr const char* kLoginRefused = translatable("login refused");
constexpr const char* kUnusableMac = translatable("not a usable MAC address");
constexpr const char* kDuplicateMac = translatable("same MAC address as another device");
constexpr const char* kNoAddress = translatable("no new address planned");
constexpr const char* kNoUrl = translatable("no address to reach the device at");
constexpr const char* kAddressInUse = translatable("the new address is in use");

constexpr std::array<const char*, 14> kReasons = {
    kNoAnswer,     kDnsRefused,   kNameRefused, kNeverReported,          kVanished,
    kThirdAddress, kLoginRefused, kUnusableMac, kDuplicateMac,           kNoAddress,
    kNoUrl,        kAddressInUse, kInUseFormat, kPlainLoginRefusedReason};

// Two failed requests' reasons are joined by this.
constexpr std::string_view kJoin = "; ";

// A code the device sent in its error reply: its own (up to 0xFF) or an extended one (0xF0xx).
// The library's codes from 0x101 (time-out, no connection, reset) mean it never answered.
bool deviceCode(int code) { return (code > 0 && code <= zebplus::UnknownError) || code >= 0xF000; }

std::string requestReason(const char* refused, int code) {
  if (!deviceCode(code)) return kNoAnswer;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(code));
  return filledIn(refused, {hex});
}

// One reason (no join) in the user's language; a text of no known form as it is.
std::string shownPart(std::string_view reason) {
  std::vector<std::string> args;
  for (const char* format : kReasons) {
    if (!readBack(format, reason, args)) continue;
    if (args.empty()) return translated(format);
    if (args.size() == 1) return translated(format, {args[0]});
    return translated(format, {args[0], args[1]});
  }
  return std::string(reason);
}

}  // namespace

const char* DeviceResult::word() const {
  switch (stage) {
    case Stage::kNone: return "";
    // TRANSLATORS: a device's state in a configuration run (Result column).
    case Stage::kWaiting: return translatable("waiting");
    case Stage::kAddressTaken: return translatable("address taken");
    case Stage::kSettingDnsAndName: return translatable("setting DNS and name");
    case Stage::kDone: return translatable("done");
    case Stage::kFailed: return translatable("failed");
  }
  return "";
}

std::string DeviceResult::text() const {
  if (stage == Stage::kFailed && !reason.empty()) return std::string("failed: ") + reason;
  return word();
}

std::string DeviceResult::shownText() const {
  if (stage == Stage::kNone) return {};
  std::string text = translated(word());
  if (stage == Stage::kFailed && !reason.empty()) text += ": " + shownReason(reason);
  return text;
}

std::string shownReason(std::string_view reason) {
  // No single reason holds the joining text: each part is one reason.
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t at = reason.find(kJoin, start);
    out += shownPart(reason.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    out += kJoin;
    start = at + kJoin.size();
  }
}

DeviceResult DeviceResult::refusedRow(RowRefusal why) {
  return failure(why == RowRefusal::kUnusableMac ? kUnusableMac : kDuplicateMac);
}

std::string failureReason(ConfigJob::Failure failure, int dnsResult, int nameResult,
                          const IpAddress& reported) {
  using F = ConfigJob::Failure;
  switch (failure) {
    case F::kNone: return {};
    case F::kNeverReported: return kNeverReported;
    case F::kVanished: return kVanished;
    case F::kThirdAddress: return filledIn(kThirdAddress, {reported.toString()});
    case F::kLoginRefused: return kLoginRefused;
    case F::kPlainLoginRefused: return kPlainLoginRefusedReason;
    case F::kRefusedNoMac: return kUnusableMac;
    case F::kRefusedDuplicate: return kDuplicateMac;
    case F::kRefusedNoAddress: return kNoAddress;
    case F::kRefusedNoUrl: return kNoUrl;
    case F::kAddressInUse: return kAddressInUse;
    case F::kDnsRequest:
    case F::kNameRequest:
    case F::kBothRequests: break;
  }
  // The login is refused once for the connection, so both requests may carry it.
  if (dnsResult == zebplus::PlainLoginRefused || nameResult == zebplus::PlainLoginRefused)
    return kPlainLoginRefusedReason;
  if (dnsResult == zebplus::LoginRefused || nameResult == zebplus::LoginRefused)
    return kLoginRefused;
  const std::string dns =
      failure == F::kNameRequest ? std::string() : requestReason(kDnsRefused, dnsResult);
  const std::string name =
      failure == F::kDnsRequest ? std::string() : requestReason(kNameRefused, nameResult);
  if (dns.empty()) return name;
  if (name.empty() || name == dns) return dns;
  return dns + std::string(kJoin) + name;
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
