// The ICMP poke: an echo request before a TCP connect where half-open connections are
// limited, and the receiver that moves the waiting connection on when the reply arrives.
#include <netinet/in.h>

#include <cerrno>

#include "platform/Socket.h"
#include "protocol/connection/Connection.h"
#include "protocol/log/Logger.h"
#include "protocol/runtime/CompletionKind.h"
#include "protocol/runtime/CompletionTarget.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus::detail {

// A failure is logged and leaves pokes unavailable rather than raising an error. Failing to set
// the address option does not stop the setup.
void Runtime::openIcmp() {
  Logger& log = Logger::process();
  icmp_ = platform::icmp::open();
  if (icmp_.fd < 0) {
    log.linef(nullptr, "icmp", "Error setting up ping socket %d\n", errno);
    return;
  }
  if (!platform::socket::setReuseAddress(icmp_.fd))
    log.linef(nullptr, "icmp", "Error setsockopt REUSEADDR %d\n", errno);
  // Created once and kept when the socket is reopened.
  if (!icmpTarget_)
    icmpTarget_ = std::make_unique<FunctionTarget>(
        [this](const platform::Completion& c) { onIcmpCompletion(c); });
  icmpRegistration_ = port_.attach(icmp_.fd, icmpTarget_.get());
  if (icmpRegistration_ == 0) {
    log.linef(nullptr, "icmp", "Error setting up ping completion port %d\n", errno);
    closeIcmp();
  }
}

void Runtime::closeIcmp() {
  // Detached before the socket closes, because the system may give the same descriptor number to a
  // new socket.
  if (icmpRegistration_ != 0) port_.detach(icmpRegistration_);
  icmpRegistration_ = 0;
  platform::socket::close(icmp_.fd);
  icmp_ = {};
  icmpArmed_ = false;
}

void Runtime::armIcmp() {
  // There is a single receive buffer, so callers arm only while icmpArmed_ is false.
  int error = port_.armReceive(icmpRegistration_, kIcmpReceive, icmpBuffer_, sizeof icmpBuffer_);
  if (error != 0) {
    Logger::process().linef(nullptr, "icmp", "Error setting up ping receiver %d\n", error);
    postNotification(nullptr, kNotifySetupFailed);
    return;
  }
  icmpArmed_ = true;
}

// Returns true when the echo request went out. Errors other than missing rights leave the socket
// open, so a later poke can try again.
bool Runtime::poke(std::uint32_t address) {
  if (!icmpOpen()) return false;
  int error = platform::icmp::sendEchoRequest(icmp_, address);
  if (error == EPERM || error == EACCES) {
    closeIcmp();  // no right to ping: pokes are off for good
    return false;
  }
  if (error != 0) return false;
  if (!icmpArmed_) armIcmp();
  return true;
}

void Runtime::onIcmpCompletion(const platform::Completion& completion) {
  // The finished receive no longer counts as armed; the paths below arm the next one.
  icmpArmed_ = false;
  Logger& log = Logger::process();
  const int error = completion.error;
  bool reply = error == 0 || error == EMSGSIZE;  // a cut datagram still holds the ICMP head
  // Success with no bytes is treated like a broken socket and leads to the reopening below.
  if (error == 0 && completion.bytes == 0) reply = false;
  if (!reply) {
    if (error == 0 || error == ENETRESET || error == EEXIST) {
      log.linef(nullptr, "icmp", "Error %d Reopen socket", error);
      closeIcmp();
      openIcmp();
      // Opening may have failed, in which case there is nothing to arm.
      if (icmpOpen()) armIcmp();
      return;
    }
    if (error == ECANCELED) log.line(nullptr, "iocp", "ERROR_OPERATION_ABORTED and rescheduled");
    else log.linef(nullptr, "ping", "Unexpected error %d", error);
    armIcmp();
    return;
  }
  if (platform::icmp::isEchoReply(icmp_, icmpBuffer_, completion.bytes) &&
      completion.from.ss_family == AF_INET) {
    // Kept in network byte order, as the socket address holds it.
    const std::uint32_t source =
        reinterpret_cast<const sockaddr_in*>(&completion.from)->sin_addr.s_addr;
    for (std::size_t i = 0; i < connectionList_.size(); ++i) {
      Connection* c = connectionList_[i];
      // The first waiting connection that accepts the reply ends the search, so one reply moves at
      // most one connection on.
      if (c->state() == Connection::kWaiting && c->echoReplyFrom(source)) break;
    }
  }
  // Checked again because poke also arms the receiver and can close the socket; a second receive
  // would share the same buffer.
  if (icmpOpen() && !icmpArmed_) armIcmp();
}

}  // namespace zebplus::detail
