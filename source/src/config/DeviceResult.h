#pragma once
// DeviceResult: what a configuration run did to one device, in the words that the window's
// Result column, the run report on disk and `lanvo-cli configure` all use, so an installer
// reads the same text everywhere.
//
// While the job runs its stage is "waiting", "address taken" or "setting DNS and name"; at
// the end it is "done", or "failed" with a reason in plain words:
//   "login refused"                          the device refused the login (user or password)
//   "refused the DNS server (error 0x70)"    the device answered the DNS request with an error
//   "refused the name (error 0x70)"          the same for the name
//   "no answer"                              a request got no answer, also when sent again
//   "never reported the new address"         not seen with the wanted settings in time
//   "vanished from the scans"                missing from the scans for too long
//   "reported another address (A.B.C.D)"     took neither its old nor its new address
//   "not a usable MAC address"               the row cannot be addressed (all-zero MAC)
//   "same MAC address as another device"     a second row of a MAC address that has a job
//   "A.B.C.D is in use by MAC"               another host answered for the new address once
//                                            the device holding it had left it; nothing sent
// When both requests fail for different reasons, both are given, joined by "; ".
//
// Pure functions; any thread.
#include <string>
#include <string_view>

#include "source/src/config/ConfigJob.h"
#include "source/src/devices/Translate.h"

namespace lanvo {

struct DeviceResult {
  enum class Stage {
    kNone,          // the device took no part in a run
    kWaiting,       // the command is out; the scans do not show the wanted settings yet
    kAddressTaken,  // the scans show the wanted settings; the job still waits to go on
    kSettingDnsAndName,
    kDone,
    kFailed,
  };
  // Why a row got no job at all.
  enum class RowRefusal { kUnusableMac, kDuplicateMac };

  Stage stage = Stage::kNone;
  std::string reason;  // plain words, for kFailed only

  bool finished() const { return stage == Stage::kDone || stage == Stage::kFailed; }
  bool failed() const { return stage == Stage::kFailed; }
  // The stage as one word or phrase: "", "waiting", ..., "done", "failed".
  const char* word() const;
  // "done", or "failed: <reason>" (English: lanvo-cli and the run report).
  std::string text() const;
  // The same in the user's language, as the window shows it ("" for kNone).
  std::string shownText() const;

  static DeviceResult failure(std::string reason) { return {Stage::kFailed, std::move(reason)}; }
  static DeviceResult refusedRow(RowRefusal why);
};

// The job's stage now, with the reason once it has failed.
DeviceResult resultOf(const ConfigJob& job);

// The reason of a failed job, from its failure kind, the error codes of its two requests
// (as ConfigJob::dnsResult and nameResult give them) and the address it reported.
// A device that asked for its password in plain text without the user's leave.
inline constexpr const char* kPlainLoginRefusedReason =
    translatable("login refused: the device asked for a plain-text password");

// A failure's reason (English, as kept) in the user's language, through the core's hook; a
// reason of no known form stays as it is.
std::string shownReason(std::string_view reason);

std::string failureReason(ConfigJob::Failure failure, int dnsResult, int nameResult,
                          const IpAddress& reported);

bool operator==(const DeviceResult& a, const DeviceResult& b);

}  // namespace lanvo
