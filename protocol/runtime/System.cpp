#include "protocol/runtime/System.h"

#include "protocol/log/Logger.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus {

using detail::Runtime;

int System::setUdpPortBase(unsigned short base, unsigned short end) {
  return Runtime::instance().setUdpPortBase(base, end);
}

int System::getSuspendState() {
  Runtime& rt = Runtime::instance();
  // The Runtime getter reads the field without locking, so the lock is held until the value is
  // copied out.
  std::lock_guard guard(rt.lock());
  return rt.suspendState();
}

void System::setSuspendState(int state) { Runtime::instance().setSuspendState(state); }

void System::setTimer(int time, int repeat, ResponseCallback callback, void* ctx,
                      ZebOutputStream& payload) {
  Runtime::instance().setTimer(time, repeat, callback, ctx, &payload);
}

void System::setTimer(int time, int repeat, ResponseCallback callback, void* ctx) {
  // With a null payload no packet is extracted, just as with an empty stream.
  Runtime::instance().setTimer(time, repeat, callback, ctx, nullptr);
}

void System::registerCallbackNotificationHandler(void (*handler)(void*), void* ctx) {
  Runtime::instance().registerNotificationHandler(handler, ctx);
}

void System::dispatchCallback() { Runtime::instance().dispatchCallback(); }

void System::unregisterCallback(ResponseCallback callback, void* ctx) {
  Runtime::instance().unregisterCallback(callback, ctx);
}

void System::terminate() { Runtime::instance().terminate(); }

int System::getInfo(SystemInfo which, void* obj, int* result) {
  // A selector outside the cases Runtime handles yields -1, also stored in a non-null `result`.
  return Runtime::instance().getInfo(which, obj, result);
}

int System::setLoggingDirectory(const char* directory) {
  // Runs the start-up first, so that logging values from the registry are applied before this
  // setting, not after it.
  Runtime::instance();
  detail::Logger::process().setDirectory(directory);
  return 0;
}

int System::setLoggingRetentionTime(int days) {
  Runtime::instance();
  detail::Logger::process().setRetention(days);
  return 0;
}

void System::setWarningsToStandardError(const char* prefix) {
  detail::Logger::process().setWarningEcho(prefix != nullptr ? prefix : "");
}

int System::setLoggingFilter(const char* pattern) {
  Runtime::instance();
  detail::Logger::process().setFilter(pattern);
  return 0;
}

}  // namespace zebplus
