/*
 * Copies the callback's header fields and payload into a local Reply first, then stores it and
 * sets done_ under the mutex before waking the waiting thread.
 */
#include "tools/cli/ReplyWait.h"

#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/runtime/System.h"

namespace lanvo::cli {

ReplyWait::~ReplyWait() {
  // Waits for a callback that runs right now and drops any still to come.
  zebplus::System::unregisterCallback(&ReplyWait::onReply, this);
}

void ReplyWait::onReply(void* context, const zebplus::ZebHeader& header,
                        zebplus::ZebInputStream& payload) {
  auto* self = static_cast<ReplyWait*>(context);
  Reply reply;
  reply.command = header.command;
  reply.action = header.action;
  reply.errorCode = header.errorCode;
  const int n = payload.available();
  if (n > 0) {
    reply.payload.resize(static_cast<std::size_t>(n));
    payload.read(reply.payload.data(), n);
  }
  {
    std::lock_guard lock(self->mutex_);
    // Once done_ is set, reply_ is not written again, which lets result() return a reference
    // without locking.
    if (self->done_) return;
    self->reply_ = std::move(reply);
    self->done_ = true;
  }
  self->arrived_.notify_all();
}

}  // namespace lanvo::cli
