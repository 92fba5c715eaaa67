/*
 * Checks that log formats its arguments, cuts the text at 255 characters and delivers it only
 * while a sink is set; the sink keeps just the last message and a count of calls.
 */
#include "settings/LogSink.h"

#include <gtest/gtest.h>

#include <string>

namespace tlmlib {
namespace {

struct Last : LogSink {
  int level = -1;
  std::string category, text;
  int calls = 0;
  void write(int l, const char* c, const char* t) override {
    level = l;
    category = c;
    text = t;
    ++calls;
  }
};

TEST(LogSink, FormatsAndCutsAt255) {
  Last sink;
  log(0, "Networking", "not delivered");
  setLogSink(&sink);
  log(0, "Networking", "Set ip address for interface %s to %s.", "Office LAN", "dhcp");
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.level, 0);
  EXPECT_EQ(sink.category, "Networking");
  EXPECT_EQ(sink.text, "Set ip address for interface Office LAN to dhcp.");
  log(3, "c", "%s", std::string(300, 'x').c_str());
  EXPECT_EQ(sink.text, std::string(255, 'x'));
  setLogSink(nullptr);
  log(0, "c", "after");
  // Only the two calls made while the sink was set are counted.
  EXPECT_EQ(sink.calls, 2);
}

}  // namespace
}  // namespace tlmlib
