#include "source/src/config/ConfigJob.h"

#include <cstdlib>

#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/Exception.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebOutputStream.h"
#include "source/src/config/UrlParts.h"
#include "source/src/localnet/MonotonicClock.h"

namespace lanvo {

ConfigJob::ConfigJob(const MacAddress& mac, const std::string& url, ConfigLink& link)
    : link_(link), url_(url), mac_(mac) {
  const UrlParts parts = UrlParts::split(url);
  hostAddress_ = IpAddress(parts.host);
  const int port = std::atoi(parts.port.c_str());
  port_ = port == 0 ? 80 : static_cast<std::uint16_t>(port);
  started_ = lost_ = monotonicMs();
}

ConfigJob::~ConfigJob() {
  // Requests may still be in flight when a run is abandoned: their callbacks must never reach
  // this job once it is gone. The client goes after that (member order).
  if (client_) link_.unregisterCallback(&ConfigJob::onCompletion, this);
}

void ConfigJob::releaseClient() {
  if (!client_) return;
  // Every reply is in; a callback may still be returning on the worker thread, and this waits
  // for it before the connection goes.
  link_.unregisterCallback(&ConfigJob::onCompletion, this);
  client_.reset();
}

void ConfigJob::setAddresses(const IpAddress& newAddress, const IpAddress& mask,
                             const IpAddress& gateway, const IpAddress& dns) {
  newAddress_ = newAddress;
  mask_ = mask;
  gateway_ = gateway;
  dns_ = dns;
}

void ConfigJob::start() {
  if (state_ != kCreated) return;
  started_ = monotonicMs();
  state_ = kWaiting;
  if (dhcp_) {
    zebplus::ZebOutputStream payload;
    payload.writeULong(1);
    link_.setCommand(mac_, kDhcpBroadcastCommand, payload);
    return;
  }
  if (!newAddress_.isSet()) {
    runClientStep();
    return;
  }
  link_.setIpAddress(mac_, newAddress_, mask_, gateway_);
}

void ConfigJob::refuse(Failure why) {
  if (state_ == kCreated) fail(why);
}

void ConfigJob::refuseInUse(const MacAddress& by) {
  if (state_ != kCreated) return;
  inUseBy_ = by;
  fail(Failure::kAddressInUse);
}

namespace {

// What a device reports while it restarts: no address yet, or a link-local fallback. Neither is
// an answer to the new settings.
bool restarting(const IpAddress& reported) {
  if (!reported.isSet()) return true;
  return reported.isIPv4() && (reported.toHostOrder() & 0xFFFF0000u) == 0xA9FE0000u;  // 169.254/16
}

}  // namespace

void ConfigJob::update(const DeviceDetails& details) {
  // Only 1, 2 and 3 move on polls; a finished job stays as it ended.
  if (state_ == kCreated || finished()) return;
  if (state_ == kRequests) {
    runClientStep();
    return;
  }
  if (!details.has("physAddress")) {
    if (state_ == kWaiting) {
      lost_ = monotonicMs();
      state_ = kMissing;
    }
  } else if (dhcp_) {
    updateDhcp(details);
  } else {
    updateAddress(details);
  }
  checkTimeLimits();
}

void ConfigJob::updateDhcp(const DeviceDetails& details) {
  // A DHCP device reporting no address yet (or a link-local one) has no lease yet.
  const IpAddress reported(details.view("unitIPAddress"));
  addressTaken_ = std::atoi(details.text("dhcp").c_str()) > 0 && !restarting(reported);
  if (state_ == kWaiting && monotonicMs() - started_ < kSettleMs) return;
  if (addressTaken_) {
    newAddress_ = reported;
    runClientStep();
  } else {
    state_ = kWaiting;
  }
}

void ConfigJob::updateAddress(const DeviceDetails& details) {
  const IpAddress reported(details.view("unitIPAddress"));
  const IpAddress reportedMask(details.view("unitSubnetMask"));
  const IpAddress reportedGateway(details.view("unitGatewayIp"));
  addressTaken_ = reported == newAddress_ && reportedMask == mask_ && reportedGateway == gateway_;
  if (newAddress_ == hostAddress_ && state_ == kWaiting && monotonicMs() - started_ < kSettleMs)
    return;
  if (addressTaken_) {
    runClientStep();
  } else if (reported == hostAddress_) {
    state_ = kWaiting;
  } else if (restarting(reported)) {
    // Not yet: the job stays as it is (waiting, or missing with its 90 s running on).
  } else {
    reportedAddress_ = reported;
    fail(Failure::kThirdAddress);
  }
}

void ConfigJob::checkTimeLimits() {
  const std::uint64_t now = monotonicMs();
  if (state_ == kWaiting && now - started_ > kRetryMs) {
    if (retried_) {
      fail(Failure::kNeverReported);
    } else {
      retried_ = true;
      state_ = kCreated;
      start();
    }
  } else if (state_ == kMissing && now - lost_ > kMissingMs) {
    fail(Failure::kVanished);
  }
}

void ConfigJob::runClientStep() {
  if (state_ == kRequests) {
    if (pending_.load() == 0) {
      if (ok_.load()) {
        state_ = kDone;
      } else if (dnsResult_.load() == zebplus::PlainLoginRefused ||
                 nameResult_.load() == zebplus::PlainLoginRefused) {
        fail(Failure::kPlainLoginRefused);
      } else if (dnsResult_.load() == zebplus::LoginRefused ||
                 nameResult_.load() == zebplus::LoginRefused) {
        fail(Failure::kLoginRefused);
      } else if (!retryLostRequests()) {
        const bool dnsFailed = requestFailed(dnsResult_.load());
        const bool nameFailed = requestFailed(nameResult_.load());
        fail(dnsFailed && nameFailed ? Failure::kBothRequests
             : nameFailed            ? Failure::kNameRequest
                                     : Failure::kDnsRequest);
      }
      if (finished()) releaseClient();
    }
    return;
  }
  if (finished()) return;
  if (!dns_.isSet() && newName_.empty()) {
    state_ = kDone;
    return;
  }
  // Every count is in place before the first request can be answered on the worker thread.
  state_ = kRequests;
  pending_.store((newName_.empty() ? 0 : 1) + (dns_.isSet() ? 1 : 0));
  client_ = link_.openClient(clientUrl(), plainLoginAllowed_);
  if (dns_.isSet()) sendDns();
  if (!newName_.empty()) sendName();
}

bool ConfigJob::retryLostRequests() {
  // Only requests that got no answer from the device (time-out, no connection, never sent)
  // go out once more; a refusal by the device is final, and what succeeded is not repeated.
  const int dns = dnsResult_.load();
  const int name = nameResult_.load();
  auto lost = &ConfigJob::lostRequest;
  auto refused = &ConfigJob::refusal;
  if (requestsRetried_ || refused(dns) || refused(name) || !(lost(dns) || lost(name))) return false;
  requestsRetried_ = true;
  ok_.store(true);
  const bool dnsAgain = lost(dns);
  const bool nameAgain = lost(name);
  if (dnsAgain) dnsResult_.store(kNoResult);
  if (nameAgain) nameResult_.store(kNoResult);
  pending_.store((dnsAgain ? 1 : 0) + (nameAgain ? 1 : 0));
  if (!client_) client_ = link_.openClient(clientUrl(), plainLoginAllowed_);
  if (dnsAgain) sendDns();
  if (nameAgain) sendName();
  return true;
}

void ConfigJob::sendDns() {
  zebplus::ZebOutputStream payload;
  bool written = true;
  try {
    payload.writeHostId(dns_.sockaddr());
  } catch (zebplus::Exception*) {
    written = false;
  }
  if (!written || !client_ ||
      !client_->sendRequest(kRequestTimeoutMs, kDnsCommand, payload, &ConfigJob::onCompletion,
                            this)) {
    dnsResult_.store(kNoCode);
    ok_.store(false);
    pending_.fetch_sub(1);
  }
}

void ConfigJob::sendName() {
  zebplus::ZebOutputStream payload;
  payload.writeWString(newName_.c_str());
  if (!client_ || !client_->sendRequest(kRequestTimeoutMs, kNameCommand, payload,
                                        &ConfigJob::onCompletion, this)) {
    nameResult_.store(kNoCode);
    ok_.store(false);
    pending_.fetch_sub(1);
  }
}

std::string ConfigJob::clientUrl() const {
  UrlParts parts = UrlParts::split(url_);
  if (newAddress_.isSet()) parts.host = newAddress_.toString();
  // A device known only from its short binary answer has no HTTP port in its row; the job
  // waits for it on port 80 then, and the client must go there too (port 0 is no URL).
  if (std::atoi(parts.port.c_str()) == 0) parts.port = std::to_string(port_);
  return parts.join();
}

void ConfigJob::onCompletion(void* context, const zebplus::ZebHeader& header,
                             zebplus::ZebInputStream&) {
  auto* job = static_cast<ConfigJob*>(context);
  std::atomic<int>* result = nullptr;
  if (header.command == kDnsCommand) {
    result = &job->dnsResult_;
  } else if (header.command == kNameCommand) {
    result = &job->nameResult_;
  } else {
    return;
  }
  const bool reply = header.action == zebplus::ZebHeader::kReply;
  // The result first: the owner reads it only after pending has reached 0.
  result->store(reply ? 0 : (header.errorCode != 0 ? header.errorCode : kNoCode));
  if (!reply) job->ok_.store(false);
  job->pending_.fetch_sub(1);
}

bool ConfigJob::refusal(int result) { return requestFailed(result) && !lostRequest(result); }

bool ConfigJob::lostRequest(int result) {
  // Devices' extended codes (0xF0xx) lie above the library's range: answers, not losses.
  return result != zebplus::LoginRefused && result != zebplus::PlainLoginRefused &&
         (result == kNoCode || (result >= kFirstLibraryCode && result <= kLastLibraryCode));
}

void ConfigJob::fail(Failure why) {
  state_ = kFailed;
  failure_ = why;
}

ConfigJob::Failure ConfigJob::failure() const {
  return state_ == kFailed ? failure_ : Failure::kNone;
}

}  // namespace lanvo
