#include "platform/OsVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(OsVersion, ReleaseTextGivesMajorAndVersionWord) {
  struct Case {
    const char* release;
    int major;
    std::uint32_t word;
  };
  const Case cases[] = {
      {"6.1.0-18-amd64", 6, 0x00000106},
      {"5.15.133.1-microsoft-standard-WSL2", 5, 0x0085 << 16 | 0x0F05},
      {"4.19", 4, 0x00001304},
      {"3", 3, 0x00000003},
      {"", 0, 0},
      {"x.y", 0, 0},
      {"300.2.70000", 300, 0x1170022C},  // parts cut to their fields
  };
  for (const Case& c : cases) {
    platform::OsVersion v = platform::parseOsRelease(c.release);
    EXPECT_EQ(v.major, c.major) << c.release;
    EXPECT_EQ(v.word, c.word) << c.release;
  }
  EXPECT_GT(platform::osVersion().major, 0);
}

}  // namespace
