#pragma once
// ConfigJob: drives one device through a configuration run.
//
// A small state machine, polled by the ConfigJobManager once per configuration-timer tick:
//   0 created -> start(): broadcast the new address (or the DHCP command) by MAC address -> 1
//   1 waiting for the scans to report the wanted settings; 2 missing from the latest scan
//   3 client requests (DNS server, name) outstanding; 4 done; 5 failed.
// Rules: an address-keeping change and a DHCP switch wait 15 s before the reports count; a
// report at the old address keeps waiting, and so does a report of no address (0.0.0.0) or of
// a link-local one (169.254.0.0/16), which devices give while they restart; any other third
// address fails; after 30 s without a
// match the broadcast is sent once more, 30 s later the job fails; missing for more than 90 s
// fails. Times come from the monotonic clock (monotonicMs), which tests replace. Client
// requests that get no answer at all (time-out, no connection) are sent once more before the
// job fails; a refusal by the device (an error reply, or an extended error code 0xF0xx) fails
// it at once. Once its requests are settled the job lets its client go, so a run of many
// devices holds a connection only for the jobs whose requests are out.
//
// A finished job (4 or 5) is final: later polls leave it alone, so nothing is sent twice and a
// failure never turns into success. Destruction unregisters the job as callback context first,
// so a reply still in flight never reaches a freed job.
//
// Threads: everything runs on the owner's thread except the completion callback, which runs on
// the protocol library's worker thread and only touches the atomics `pending_`, `ok_` and the
// two request results.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "protocol/packet/ResponseCallback.h"
#include "source/src/config/ConfigLink.h"
#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"

namespace lanvo {

class ConfigJob {
 public:
  enum State : int {
    kCreated = 0,
    kWaiting = 1,
    kMissing = 2,
    kRequests = 3,
    kDone = 4,
    kFailed = 5
  };

  // Why a job ended in state 5 (kNone while it has not failed); DeviceResult words it.
  enum class Failure {
    kNone,
    kNeverReported,  // never reported the wanted settings, also after the second broadcast
    kVanished,       // missing from the scans for more than 90 s
    kThirdAddress,   // reported an address that is neither the old nor the new one
    kDnsRequest,     // the DNS request was refused, timed out or could not be delivered
    kNameRequest,    // the same for the name request
    kBothRequests,   // both requests failed
    kLoginRefused,   // the device refused the login, so neither request was sent
    // The device asked for the password in plain text and that was not allowed for it: the
    // password was not sent, nor was either request.
    kPlainLoginRefused,
    // Rows the manager refused before the run: they get no job that sends anything.
    kRefusedNoMac,      // the row has no usable MAC address (all zeros)
    kRefusedDuplicate,  // another row of the run has the same MAC address
    kRefusedNoAddress,  // manual mode, but the row has no new address or the run no mask
    kRefusedNoUrl,      // the row has no address to reach the device at
    // Held back until the device that holds its new address had left it; then another host
    // answered for it (or its holder never left): nothing was sent.
    kAddressInUse,
  };

  static constexpr unsigned long kDnsCommand = 0x0A1F0831;
  static constexpr unsigned long kNameCommand = 0x00241431;
  static constexpr unsigned short kDhcpBroadcastCommand = 1;
  static constexpr int kRequestTimeoutMs = 3000;
  static constexpr std::uint64_t kSettleMs = 15000;
  static constexpr std::uint64_t kRetryMs = 30000;
  static constexpr std::uint64_t kMissingMs = 90000;

  // `url` as built by the Apply command ("http://[user@]host:port"). The host becomes the
  // host address, the port (80 when missing or 0) the HTTP port the scans must report.
  ConfigJob(const MacAddress& mac, const std::string& url, ConfigLink& link = ConfigLink::system());
  ~ConfigJob();
  ConfigJob(const ConfigJob&) = delete;
  ConfigJob& operator=(const ConfigJob&) = delete;

  // Wanted settings; an unset new address means no address change.
  void setAddresses(const IpAddress& newAddress, const IpAddress& mask, const IpAddress& gateway,
                    const IpAddress& dns);
  void setNewName(const std::wstring& name) { newName_ = name; }
  void setDhcp(bool dhcp) { dhcp_ = dhcp; }
  // Whether the login may carry the URL's password in plain text, should the device ask for
  // that (off: such a job fails with kPlainLoginRefused and the password is not sent).
  void setPlainLoginAllowed(bool allowed) { plainLoginAllowed_ = allowed; }
  bool plainLoginAllowed() const { return plainLoginAllowed_; }

  // State 0 only: sends the broadcast (or, with no address to change, runs the client step).
  void start();
  // State 0 only: the job fails before anything is sent (a row the manager refused).
  void refuse(Failure why);
  // State 0 only: the job fails before anything is sent, its new address in use by `by`.
  void refuseInUse(const MacAddress& by);
  // kAddressInUse: the MAC that answered for the new address.
  const MacAddress& inUseBy() const { return inUseBy_; }
  // One poll: `details` is the device's entry of the latest scan, or empty when it was not
  // found there (a found device always carries "physAddress"). Does nothing in states 0, 4
  // and 5.
  void update(const DeviceDetails& details);
  // Opens the client and sends the DNS and name requests, or, in state 3, settles the state
  // once every reply is in (resending unanswered requests once).
  void runClientStep();

  // The library's response-callback signature; context = the job.
  static void onCompletion(void* context, const zebplus::ZebHeader& header,
                           zebplus::ZebInputStream& payload);

  int state() const { return state_; }
  // Whether the job still holds its device connection (only while requests are out).
  bool holdsClient() const { return client_ != nullptr; }
  bool finished() const { return state_ == kDone || state_ == kFailed; }
  // 1 busy (2 and 3 count as 1), else the state; what the manager folds.
  int foldValue() const { return state_ == kMissing || state_ == kRequests ? kWaiting : state_; }
  Failure failure() const;
  // The address the device reported when the job failed with kThirdAddress; unset otherwise.
  const IpAddress& reportedAddress() const { return reportedAddress_; }
  // The latest scan showed the device with its wanted address (or, for DHCP, with DHCP on):
  // the address is taken even while the job still waits before it counts.
  bool addressTaken() const { return addressTaken_; }

  const MacAddress& mac() const { return mac_; }
  const std::string& url() const { return url_; }
  std::uint16_t port() const { return port_; }
  const IpAddress& hostAddress() const { return hostAddress_; }
  const IpAddress& newAddress() const { return newAddress_; }
  const IpAddress& mask() const { return mask_; }
  const IpAddress& gateway() const { return gateway_; }
  const IpAddress& dns() const { return dns_; }
  const std::wstring& newName() const { return newName_; }
  bool dhcp() const { return dhcp_; }
  bool retried() const { return retried_; }
  int pending() const { return pending_.load(); }
  // Error code of the last answer to each request: 0 reply, a device code up to 0xFF, a library
  // code from 0x101 (0x101 time-out, 0x104 no connection); -1 none yet or not sent, -2 failed
  // without a code.
  int dnsResult() const { return dnsResult_.load(); }
  int nameResult() const { return nameResult_.load(); }
  bool ok() const { return ok_.load(); }

 private:
  static constexpr int kNoResult = -1;  // no answer yet
  static constexpr int kNoCode = -2;    // failed without an error code (not sent, odd action)
  static constexpr int kFirstLibraryCode = 0x101;  // time-out, no connection, reset: no answer
  static constexpr int kLastLibraryCode = 0x1FF;   // devices' extended codes (0xF0xx) lie above
  static bool requestFailed(int result) { return result != 0 && result != kNoResult; }
  // An answer from the device that refuses, or a refused login: final, never sent again.
  static bool refusal(int result);
  // No answer at all (time-out, no connection, never sent): worth one more try.
  static bool lostRequest(int result);

  void fail(Failure why);
  void updateDhcp(const DeviceDetails& details);
  void updateAddress(const DeviceDetails& details);
  void checkTimeLimits();
  std::string clientUrl() const;
  void sendDns();
  void sendName();
  bool retryLostRequests();
  void releaseClient();

  // What the job is for: set by the constructor and the setters before start(), then only
  // read. Owner thread.
  ConfigLink& link_;
  std::string url_;
  std::uint16_t port_ = 80;
  MacAddress mac_;
  IpAddress hostAddress_;
  IpAddress newAddress_;
  IpAddress mask_;
  IpAddress gateway_;
  IpAddress dns_;
  std::wstring newName_;
  bool dhcp_ = false;
  bool plainLoginAllowed_ = false;

  // The state machine: owner thread only (start, update, runClientStep and the getters).
  int state_ = kCreated;
  Failure failure_ = Failure::kNone;
  bool retried_ = false;          // the broadcast was sent a second time
  bool requestsRetried_ = false;  // lost requests were sent a second time
  std::uint64_t started_ = 0;     // when the broadcast was (last) sent
  std::uint64_t lost_ = 0;        // when the device went missing from the scans
  IpAddress reportedAddress_;
  MacAddress inUseBy_;
  bool addressTaken_ = false;
  std::unique_ptr<ConfigLink::Client> client_;  // only while requests are out

  // Written by onCompletion on the protocol library's worker thread and read by the owner:
  // atomics only, nothing else is shared.
  std::atomic<int> pending_{0};  // requests sent and not yet answered
  std::atomic<bool> ok_{true};
  // Error code of each request's answer (0 reply), kNoResult until it is in.
  std::atomic<int> dnsResult_{kNoResult};
  std::atomic<int> nameResult_{kNoResult};
};

}  // namespace lanvo
