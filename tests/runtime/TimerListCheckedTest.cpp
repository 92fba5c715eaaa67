// The timer list built against the checked standard library (_GLIBCXX_DEBUG), which aborts
// on any use of an invalidated iterator, comparisons included: cancelling timers, among them
// the one the tick's cursor stands on, must keep the walk valid. A plain program rather than
// a GoogleTest one, so that no library built without the checks shares containers with it.
#include <cstdio>

#include "protocol/packet/ZebPacket.h"
#include "protocol/runtime/TimerList.h"

namespace {

using zebplus::detail::TimerList;
using zebplus::detail::ZebPacket;

int g_failures = 0;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what);
  ++g_failures;
}

void onTimer(void*, const zebplus::ZebHeader&, zebplus::ZebInputStream&) {}

}  // namespace

int main() {
  int x = 0, y = 0, z = 0;
  {
    TimerList list;
    list.set(1000, 0, &onTimer, &x, nullptr);
    list.set(1000, 0, &onTimer, &y, nullptr);
    list.set(1000, 0, &onTimer, &z, nullptr);  // newest first: z, y, x
    list.set(0, 0, &onTimer, &y, nullptr);     // cancel away from the cursor
    check(list.size() == 2, "cancel removes the timer");

    list.beginWalk();        // the cursor is on z
    list.removeContext(&z);  // cancelled from a callback: the cursor moves on to x
    ZebPacket* fired = list.nextDue(2000);
    check(fired && fired->context == &x, "the walk goes on with the timer after the cancelled one");
    ZebPacket::release(fired);
    check(list.nextDue(2000) == nullptr, "the walk ends after the last timer");
    check(list.size() == 0, "a one-shot timer leaves the list when it fires");

    list.set(500, 500, &onTimer, &x, nullptr);  // left for the destructor
  }
  if (g_failures == 0) std::printf("timer list: all checks passed\n");
  return g_failures == 0 ? 0 : 1;
}
