#include "protocol/log/LogSettings.h"

#include <gtest/gtest.h>

#include "tests/log/LogTestSupport.h"

namespace zebplus::detail {
namespace {

TEST(LogSettings, DefaultsMeanLoggingOffAndEveryUrl) {
  LogSettings s;
  EXPECT_FALSE(s.hasDirectory());
  EXPECT_EQ(s.retention(), 0);
  EXPECT_EQ(s.filter(), ".");
  EXPECT_TRUE(s.matches("http://10.1.2.3:80"));
}

TEST(LogSettings, SettersApplyWithoutRegistry) {
  LogSettings s;
  EXPECT_EQ(s.setDirectory("/tmp/x"), LogSettings::Applied);
  EXPECT_EQ(s.directory(), "/tmp/x");
  EXPECT_EQ(s.setRetention(7), LogSettings::Applied);
  EXPECT_EQ(s.retention(), 7);
  EXPECT_EQ(s.setDirectory(nullptr), LogSettings::Applied);
  EXPECT_FALSE(s.hasDirectory());
  // An empty text would put files at the root; it turns logging off as null does.
  s.setDirectory("/tmp/x");
  EXPECT_EQ(s.setDirectory(""), LogSettings::Applied);
  EXPECT_FALSE(s.hasDirectory());
}

TEST(LogSettings, RegistryValuesLockTheirSettersOnly) {
  logtest::MemoryKey key;
  key.putString("ZebpLogPath", "/var/log/zeb");
  key.putDWord("ZebpLogRetentionTime", 5);
  LogSettings s;
  ASSERT_TRUE(s.applyRegistry(key));
  EXPECT_EQ(s.setDirectory("/elsewhere"), LogSettings::FixedByRegistry);
  EXPECT_EQ(s.setDirectory(nullptr), LogSettings::FixedByRegistry);
  EXPECT_EQ(s.directory(), "/var/log/zeb");
  EXPECT_EQ(s.setRetention(0), LogSettings::FixedByRegistry);
  EXPECT_EQ(s.retention(), 5);
  // The filter did not come from the registry and stays the application's.
  EXPECT_EQ(s.setFilter("cam"), LogSettings::Applied);
  EXPECT_EQ(s.filter(), "cam");
}

TEST(LogSettings, RegistryFilterLocksTheFilter) {
  logtest::MemoryKey key;
  key.putString("ZebpLogFilter", "10\\.1\\.");
  LogSettings s;
  ASSERT_TRUE(s.applyRegistry(key));
  EXPECT_EQ(s.setFilter("."), LogSettings::FixedByRegistry);
  EXPECT_TRUE(s.matches("http://10.1.2.3"));
  EXPECT_FALSE(s.matches("http://10.2.2.3"));
  EXPECT_EQ(s.setDirectory("/tmp/x"), LogSettings::Applied);
}

TEST(LogSettings, UnusableRegistryValuesAreIgnored) {
  logtest::MemoryKey key;
  key.putString("ZebpLogPath", "");            // empty: not a directory
  key.putDWord("ZebpLogFilter", 3);            // wrong type
  key.putString("ZebpLogRetentionTime", "7");  // wrong type
  LogSettings s;
  EXPECT_FALSE(s.applyRegistry(key));
  EXPECT_EQ(s.setDirectory("/tmp/x"), LogSettings::Applied);
  EXPECT_EQ(s.setRetention(2), LogSettings::Applied);
  EXPECT_EQ(s.setFilter("x"), LogSettings::Applied);

  logtest::MemoryKey bad;
  bad.putString("ZebpLogFilter", "([");  // does not compile: default kept, not fixed
  LogSettings t;
  EXPECT_FALSE(t.applyRegistry(bad));
  EXPECT_EQ(t.filter(), ".");
  EXPECT_EQ(t.setFilter("cam"), LogSettings::Applied);
}

TEST(LogSettings, RegistryPathIsCutToTheValueLimit) {
  logtest::MemoryKey key;
  key.putString("ZebpLogPath", "/" + std::string(3000, 'p'));
  LogSettings s;
  s.applyRegistry(key);
  EXPECT_EQ(s.directory().size(), 2047u);
}

TEST(LogSettings, FilterIsSearchedInTheUrl) {
  struct Case {
    const char* pattern;
    const char* url;
    bool match;
  };
  const Case cases[] = {
      {"10\\.1\\.2\\.", "http://10.1.2.3:8080", true},
      {"10\\.1\\.2\\.", "http://10.1.20.3:8080", false},
      {"10.1.2.", "http://10.1.2.3", true},
      {"^zebp://", "zebp://cam1", true},
      {"^zebp://", "http://zebp://", false},
      {"cam[0-9]+$", "zebp://user@cam12", true},
      {"(?:a|b)c", "xxbcxx", true},
  };
  for (const Case& c : cases) {
    LogSettings s;
    ASSERT_EQ(s.setFilter(c.pattern), LogSettings::Applied) << c.pattern;
    EXPECT_EQ(s.matches(c.url), c.match) << c.pattern << " in " << c.url;
  }
}

TEST(LogSettings, InvalidFilterIsRefusedAndTheOldOneKept) {
  LogSettings s;
  ASSERT_EQ(s.setFilter("cam"), LogSettings::Applied);
  for (const char* bad : {"(", "[a-", "*x", "a{2,1}", "\\"}) {
    EXPECT_EQ(s.setFilter(bad), LogSettings::InvalidPattern) << bad;
    EXPECT_EQ(s.filter(), "cam");
    EXPECT_TRUE(s.matches("http://cam"));
    EXPECT_FALSE(s.matches("http://10.0.0.1"));
  }
  EXPECT_EQ(s.setFilter(nullptr), LogSettings::Applied);
  EXPECT_EQ(s.filter(), ".");
}

}  // namespace
}  // namespace zebplus::detail
