// Registration of a TCP connection: step 1 asks for a challenge, step 2 logs in with the
// challenge-response digest (or in plain text when the device knows no challenges, or right
// away for "cookie" users); the reply makes the connection registered or failed.
#include <cstdlib>
#include <string>

#include "platform/Clock.h"
#include "platform/Socket.h"
#include "protocol/connection/RegistrationPayload.h"
#include "protocol/connection/TcpConnection.h"
#include "protocol/log/Logger.h"
#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus::detail {
namespace {

constexpr int kChallengeBytes = 16;
constexpr int kLoginReplyBytes = 4;

// An error reply that came from the device itself: a device code, or an extended one (0xF0xx).
// The library's own codes (time-out, reset) mean no answer, not a refusal.
bool deviceRefused(const ZebHeader& header) {
  const int code = header.errorCode;
  return header.action != ZebHeader::kReply && code != 0 &&
         (code <= UnknownError || code >= 0xF000);
}

}  // namespace

void TcpConnection::sendLogin(bool challengeResponse, const std::string& challenge) {
  Runtime& rt = Runtime::instance();
  ZebOutputStream payload;
  if (challengeResponse)
    writeLoginPayload(payload, LoginKind::ChallengeResponse, deviceCodes(),
                      challengeAuthString(challenge, parsed_.user, parsed_.password));
  else
    writeLoginPayload(payload, LoginKind::Plain, deviceCodes(),
                      plainAuthString(parsed_.user, parsed_.password));
  request(std::abs(rt.connectTimeout()), kRegisterLogin, 0, 0, &payload,
          &TcpConnection::onRegistrationReply, this, nullptr, true);
}

void TcpConnection::onRegistrationReply(void* ctx, const ZebHeader& header,
                                        ZebInputStream& payload) {
  auto* self = static_cast<TcpConnection*>(ctx);
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  self->registrationReply(header, payload);
}

void TcpConnection::learnOwnAddress() {
  Runtime& rt = Runtime::instance();
  if (rt.hasOwnAddress() || fd_ < 0) return;
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (platform::socket::localAddress(fd_, local, length))
    rt.setOwnAddress(reinterpret_cast<sockaddr*>(&local), length);
}

void TcpConnection::registrationReply(const ZebHeader& header, ZebInputStream& payload) {
  // A reply reset by a close belongs to a link that is gone, and one that arrives outside
  // registration (a late time-out) must not end the link that follows.
  if (header.errorCode == ConnectionReset) return;
  if (state_ != kConnecting && state_ != kRegistering) return;
  if (header.errorCode == 0) learnOwnAddress();

  if (header.command == kRegisterChallenge) {
    if (header.action == ZebHeader::kReply && payload.available() >= kChallengeBytes) {
      char challenge[kChallengeBytes];
      payload.read(challenge, kChallengeBytes);
      sendLogin(true, std::string(challenge, kChallengeBytes));
      return;
    }
    if (header.action == ZebHeader::kErrorReply && header.errorCode == InvalidCmd) {
      // The device knows no challenges: the password would go in the login itself, readable
      // by anyone on the network; only where the application allowed that.
      if (plainLoginPermitted()) sendLogin(false, {});
      else plainLoginRefused();
      return;
    }
    registrationFailed(deviceRefused(header));
    return;
  }

  if (header.action != ZebHeader::kReply || payload.available() < kLoginReplyBytes) {
    registrationFailed(deviceRefused(header));
    return;
  }
  const int result = payload.readOctet();
  privilege_ = payload.readOctet();
  clientId_ = payload.readUShort();
  state_ = kRegistered;
  lastActivity_ = platform::clock::nowMs();
  postEvent(result != 0 ? kEventRegistered : kEventRegisteredZero);
  handOut();
}

void TcpConnection::registrationFailed(bool refused) {
  const bool connecting = state_ == kConnecting;
  const int pendingAtStart = pendingAtStart_;
  close(0, "Unexpected register response");
  if (refused) markLoginRefused();
  if (connecting && pendingAtStart < 10) deferralWanted_ = true;
  // After the close, as every connection event: a subscriber sees the connection idle.
  if (connecting) postEvent(kEventConnectFailed);
}

void TcpConnection::plainLoginRefused() {
  const bool connecting = state_ == kConnecting;
  close(0, "Plain-text login not allowed");
  markPlainLoginRefused();
  if (connecting) postEvent(kEventConnectFailed);
}

}  // namespace zebplus::detail
