#include "protocol/log/LogEraser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "protocol/log/Logger.h"
#include "tests/log/LogTestSupport.h"

namespace zebplus::detail {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x\n";
}

TEST(DayFolderName, OnlyExactDatesAreDayFolders) {
  struct Case {
    const char* name;
    bool ok;
  };
  const Case cases[] = {{"2026-12-06", true},
                        {"1999-01-31", true},
                        {"2026-13-01", false},
                        {"2026-00-10", false},
                        {"2026-12-00", false},
                        {"2026-12-6", false},
                        {"2026-12-06x", false},
                        {"2026_12_06", false},
                        {"notes", false},
                        {"+026-12-06", false},
                        {"", false}};
  for (const Case& c : cases) {
    int y = 0, m = 0, d = 0;
    EXPECT_EQ(parseDayFolderName(c.name, y, m, d), c.ok) << c.name;
  }
  int y = 0, m = 0, d = 0;
  ASSERT_TRUE(parseDayFolderName("2026-12-06", y, m, d));
  EXPECT_EQ(y * 10000 + m * 100 + d, 20261206);
}

class EraseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* day : {"2026-12-05", "2026-12-06", "2026-12-07", "2026-12-13", "2026-12-14"}) {
      touch(dir.path() / day / "10.1.2.3.log");
    }
    touch(dir.path() / "2026-12-06" / "sub" / "deeper" / "x.log");
    touch(dir.path() / "notes" / "keep.txt");
    touch(dir.path() / "2026-12-01x" / "keep.txt");
    touch(dir.path() / "2026-12-02");  // a file, not a day folder
  }
  bool has(const char* rel) const { return fs::exists(dir.path() / rel); }

  logtest::ScratchDir dir;
};

TEST_F(EraseTest, DaysOlderThanRetentionPlusOneGo) {
  // On 2026-12-14 with retention 7, 12-06 is 8 days old and goes; 12-07 stays.
  for (auto now :
       {logtest::localTime(2026, 12, 14, 0, 0, 0), logtest::localTime(2026, 12, 14, 23, 59, 59)}) {
    eraseExpiredDayFolders(dir.path(), 7, now);
    EXPECT_FALSE(has("2026-12-05"));
    EXPECT_FALSE(has("2026-12-06"));
    EXPECT_TRUE(has("2026-12-07/10.1.2.3.log"));
    EXPECT_TRUE(has("2026-12-13/10.1.2.3.log"));
    EXPECT_TRUE(has("2026-12-14/10.1.2.3.log"));
    EXPECT_TRUE(has("notes/keep.txt"));
    EXPECT_TRUE(has("2026-12-01x/keep.txt"));
    EXPECT_TRUE(has("2026-12-02"));
  }
}

TEST_F(EraseTest, OneSecondBeforeItsLimitADayStays) {
  auto now =
      logtest::localTime(2026, 12, 13, 23, 59, 59);  // 12-05 is 8 days old only at 12-13 00:00
  EXPECT_EQ(eraseExpiredDayFolders(dir.path(), 7, now), 1);
  EXPECT_FALSE(has("2026-12-05"));
  EXPECT_TRUE(has("2026-12-06/sub/deeper/x.log"));
}

TEST_F(EraseTest, RetentionZeroOrNegativeErasesNothing) {
  auto now = logtest::localTime(2027, 6, 1);
  EXPECT_EQ(eraseExpiredDayFolders(dir.path(), 0, now), 0);
  EXPECT_EQ(eraseExpiredDayFolders(dir.path(), -3, now), 0);
  EXPECT_EQ(eraseExpiredDayFolders("", 7, now), 0);
  EXPECT_TRUE(has("2026-12-05/10.1.2.3.log"));
}

TEST_F(EraseTest, LinksAreRemovedButNeverFollowed) {
  logtest::ScratchDir outside;
  touch(outside.path() / "precious.txt");
  fs::create_directory_symlink(outside.path(), dir.path() / "2026-12-06" / "link");
  fs::create_directory_symlink(outside.path(), dir.path() / "2026-11-01");  // a dated link
  eraseExpiredDayFolders(dir.path(), 7, logtest::localTime(2026, 12, 14));
  EXPECT_FALSE(has("2026-12-06"));
  EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));
}

TEST(EraseThread, ReopenStartsAnEraseRunThatReportsToTheGeneralLog) {
  logtest::ScratchDir dir;
  touch(dir.path() / "2026-12-06" / "10.1.2.3.log");
  touch(dir.path() / "2026-12-07" / "10.1.2.3.log");
  Logger log;
  log.setWallClock([] { return logtest::localTime(2026, 12, 14, 8, 0, 0); });
  log.setDirectory(dir.str().c_str());
  log.setRetention(7);
  log.waitForErasers();
  EXPECT_FALSE(fs::exists(dir.path() / "2026-12-06"));
  EXPECT_TRUE(fs::exists(dir.path() / "2026-12-07" / "10.1.2.3.log"));
  const std::string general = logtest::readFile(dir.path() / "2026-12-14" / "127.1.1.1.log");
  EXPECT_TRUE(
      std::regex_search(general, std::regex("08:00:00\\.000 eras Erasing files took \\d+ ms\n")))
      << general;
}

TEST(EraseThread, ConcurrentWritersAndEraseRunsDoNotInterleave) {
  logtest::ScratchDir dir;
  Logger log;
  log.setDirectory(dir.str().c_str());
  ConnectionLog c;
  c.url = "http://10.1.2.3";
  c.ipv4 = 0x0A010203;
  c.port = 80;
  log.attach(c);
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) log.linef(&c, "conn", "line %d", i);
  });
  for (int i = 0; i < 5; ++i) log.setRetention(i % 2 ? 3 : 0);
  writer.join();
  log.waitForErasers();
  log.detach(c);
  // Every line written while reopens and erase runs went on is whole.
  std::string text;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (e.path().filename() == "10.1.2.3.log") text += logtest::readFile(e.path());
  }
  std::regex whole("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} conn line \\d+$");
  int lines = 0;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos;
       start = nl + 1, ++lines) {
    EXPECT_TRUE(std::regex_match(text.substr(start, nl - start), whole))
        << text.substr(start, nl - start);
  }
  EXPECT_EQ(lines, 200);
}

}  // namespace
}  // namespace zebplus::detail
