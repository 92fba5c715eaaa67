#pragma once
// The static facade of the zebplus runtime: one worker thread, the half-second tick, timers,
// callback delivery, the UDP port pool, suspend and shutdown, statistics and the logging
// settings. Applications and every part of the library call it; all members are static and
// thread-safe. The runtime starts on first use of any member that needs it.
//
//   static void onTimer(void* ctx, const zebplus::ZebHeader&, zebplus::ZebInputStream&) { ... }
//   zebplus::ZebOutputStream none;
//   zebplus::System::setTimer(1000, 1000, onTimer, this, none);   // every second
//   ...
//   zebplus::System::unregisterCallback(onTimer, this);          // before `this` goes away
//
// Callbacks run on the worker thread with the library lock released, so they may call back
// into the library. Once a notification handler is installed, they run on the thread that
// calls `dispatchCallback` instead.
#include "protocol/packet/ResponseCallback.h"

namespace zebplus {

class ZebOutputStream;

// 0 normal; 1 sending paused (queued packets wait); 2 and more: suspended, connections closed.
enum SuspendState : int {
  SuspendNone = 0,
  SuspendSending = 1,
  SuspendAll = 2,
};

// Selectors of `System::getInfo`.
enum SystemInfo : int {
  InfoClientHandles = 0,      // obj: a ZebClient* (handles sharing its connection), or null (all)
  InfoActiveConnections = 1,  // connections neither idle nor failed
  InfoActiveTimers = 2,
  InfoLivePackets = 3,     // live packet blocks minus timers minus 2
  InfoApplicationLog = 4,  // obj: an ApplicationLogLine*
};

class ZebClient;

// What `getInfo(InfoApplicationLog, ...)` writes: one "app " line built from `format` and the
// two arguments (printf rules; %d/%x/%u take them as int) into the log of `client`'s
// connection, or the general log when `client` is null.
struct ApplicationLogLine {
  ZebClient* client = nullptr;
  const char* format = nullptr;
  int arg1 = 0;
  int arg2 = 0;
};

class System {
 public:
  System() = delete;

  // Sets the UDP port range [base, end) for the library's datagram sockets; end 0 means
  // 0xFFFF. Returns 0, or -1 (nothing changed) when a base is already set.
  static int setUdpPortBase(unsigned short base, unsigned short end);

  static int getSuspendState();
  // Suspends or resumes. Entering state 2 or more closes every connection ("Suspend") and
  // blocks until the worker has run a tick: never call that from a callback on the worker.
  static void setSuspendState(int state);

  // Starts, restarts or cancels the timer of (callback, ctx). time 0 cancels every timer of
  // the pair. time > 0 reuses the pair's first timer, or makes a new one when there is none
  // or when `payload` holds data (the payload is taken out of the stream and handed to the
  // callback each time). A repeat of 0 makes a one-shot timer. Timers fire on ticks, so their
  // resolution is just over 500 ms: time 1 fires at the next tick.
  static void setTimer(int time, int repeat, ResponseCallback callback, void* ctx,
                       ZebOutputStream& payload);
  static void setTimer(int time, int repeat, ResponseCallback callback, void* ctx);

  // From now on completed packets are queued and handler(ctx) runs on the worker thread once
  // for each; the application then calls `dispatchCallback` on a thread of its choice.
  static void registerCallbackNotificationHandler(void (*handler)(void*), void* ctx);
  // Runs the oldest queued callback on the calling thread; nothing when none is queued.
  static void dispatchCallback();

  // Removes every trace of ctx: timers, queued callbacks, message subscriptions, and the
  // callbacks of its pending requests (their replies are dropped). When a callback of ctx runs
  // on another thread right now, waits until it has returned. Afterwards no callback for ctx
  // runs or will run. Called from inside that callback it does not wait.
  static void unregisterCallback(ResponseCallback callback, void* ctx);

  // Asks the worker thread to end after its current wait (within about 100 ms) and the
  // name-resolution thread after the lookup under way, if any. Connections stay as they are;
  // nothing restarts either thread afterwards.
  static void terminate();

  // Statistics and application logging; see `SystemInfo`. The result is returned and, when
  // `result` is given, stored there too. -1 for an unknown selector.
  static int getInfo(SystemInfo which, void* obj = nullptr, int* result = nullptr);

  // Logging settings. A setting that came from the registry stays fixed: the setter then
  // does nothing. Each returns 0.
  static int setLoggingDirectory(const char* directory);  // null: logging off
  static int setLoggingRetentionTime(int days);
  static int setLoggingFilter(const char* pattern);
  // Warnings about a peer's faults (mismatched fragments ...) go to the general log, and with
  // a prefix (the program's name) to standard error as "<prefix>: <text>" too. Null: log only.
  static void setWarningsToStandardError(const char* prefix);
};

}  // namespace zebplus
