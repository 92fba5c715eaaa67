#include "protocol/log/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <regex>

#include "platform/OsVersion.h"
#include "tests/log/LogTestSupport.h"

namespace zebplus::detail {
namespace {

namespace fs = std::filesystem;

class LoggerTest : public ::testing::Test {
 protected:
  LoggerTest() {
    log.setWallClock([this] { return now.load(); });
  }
  ~LoggerTest() override { log.waitForErasers(); }

  std::unique_ptr<ConnectionLog> connection(const std::string& url, const std::string& host,
                                            std::uint32_t ipv4, std::uint16_t port) {
    auto c = std::make_unique<ConnectionLog>();
    c->url = url;
    c->host = host;
    c->ipv4 = ipv4;
    c->port = port;
    log.attach(*c);
    return c;
  }

  fs::path at(const std::string& rel) const { return dir.path() / rel; }
  std::string general() const { return logtest::readFile(at("127.1.1.1.log")); }

  logtest::ScratchDir dir;
  // Atomic: erase threads stamp their closing line while the test moves the clock.
  std::atomic<WallTime> now{logtest::localTime(2026, 12, 14, 9, 5, 7, 42)};
  Logger log;
};

TEST_F(LoggerTest, FilesAreNamedAfterAddressAndPort) {
  ASSERT_EQ(log.setDirectory(dir.str().c_str()), LogSettings::Applied);
  auto tunnel80 = connection("http://10.1.2.3", "10.1.2.3", 0x0A010203, 80);
  auto tunnel8080 = connection("http://10.1.2.3:8080", "10.1.2.3", 0x0A010203, 8080);
  auto named = connection("zebp://my-cam.local", "my-cam.local", 0, 1756);
  EXPECT_TRUE(fs::exists(at("10.1.2.3.log")));
  EXPECT_TRUE(fs::exists(at("10.1.2.3_8080.log")));
  EXPECT_TRUE(fs::exists(at("my_cam_local.log")));
  EXPECT_TRUE(fs::exists(at("127.1.1.1.log")));

  // Once the name is resolved, the next reopen names the file after the address.
  log.setIdentity(*named, "my-cam.local", 0xC0A8010A, 1756);
  EXPECT_FALSE(fs::exists(at("192.168.1.10.log")));
  log.reopenAll();
  EXPECT_TRUE(fs::exists(at("192.168.1.10.log")));
}

TEST_F(LoggerTest, ReopenWritesTheOsLineToTheGeneralLog) {
  log.setDirectory(dir.str().c_str());
  const platform::OsVersion os = platform::osVersion();
  char expected[64];
  std::snprintf(expected, sizeof expected, "2026-12-14 09:05:07.042 init os %d %08x\n", os.major,
                static_cast<unsigned>(os.word));
  EXPECT_EQ(general(), expected);
  EXPECT_GT(os.major, 0);
}

TEST_F(LoggerTest, LinesCarryStampTagAndCutText) {
  log.setDirectory(dir.str().c_str());
  auto c = connection("http://10.1.2.3", "10.1.2.3", 0x0A010203, 80);
  log.line(c.get(), "conn", "Poke");
  log.line(c.get(), "msg ", "abcdef", 3);
  now = now.load() + std::chrono::milliseconds(1);
  log.linef(c.get(), "dns ", "IP = %s", "10.1.2.3");
  EXPECT_EQ(logtest::readFile(at("10.1.2.3.log")),
            "2026-12-14 09:05:07.042 conn Poke\n"
            "2026-12-14 09:05:07.042 msg  abc\n"
            "2026-12-14 09:05:07.043 dns  IP = 10.1.2.3\n");
}

TEST_F(LoggerTest, GeneralLogTakesLinesWithoutConnectionCutTo1023) {
  log.setDirectory(dir.str().c_str());
  log.linef(nullptr, "app ", "%d-%s", 5, "x");
  log.linef(nullptr, "scan", "%s", std::string(2000, 'z').c_str());
  const std::string text = general();
  EXPECT_NE(text.find("09:05:07.042 app  5-x\n"), std::string::npos);
  EXPECT_NE(text.find(" scan " + std::string(1023, 'z') + "\n"), std::string::npos);
  EXPECT_EQ(text.find(std::string(1024, 'z')), std::string::npos);

  // The pseudo-connection's own record writes into the same general log.
  auto pseudo = connection("127.1.1.1", "127.1.1.1", 0x7F010101, 1756);
  log.line(pseudo.get(), "locl", "event");
  EXPECT_NE(general().find("locl event\n"), std::string::npos);
}

TEST_F(LoggerTest, CredentialsNeverReachTheFile) {
  log.setDirectory(dir.str().c_str());
  auto c = connection("zebp://admin:secret@10.1.2.3", "10.1.2.3", 0x0A010203, 1756);
  log.line(c.get(), "conn", "url zebp://admin:secret@10.1.2.3");
  // A cut through the password must not leave a part of it in the clear.
  log.line(c.get(), "conn", "zebp://admin:secretpassword@cam", 20);
  log.linef(c.get(), "tx  ", "Authorization: Basic %s", "YWRtaW46c2VjcmV0");
  log.linef(nullptr, "app ", "login %s", "+admin:secret+");
  const unsigned char h[16] = {0xFF, 0x00, 0x0C, 0x31, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
  const unsigned char p[16] = {1, 0, 0, 0, 0, 8, 0, 0, '+', 'a', ':', 's', 'e', 'c', 'r', '+'};
  log.dump(c.get(), "send", PacketView{h, p, sizeof p, nullptr, 0});

  const std::string text = logtest::readFile(at("10.1.2.3.log")) + general();
  for (const char* secret : {"secret", "secr", "YWRtaW46", "+admin:", "a:secr", "3a736563"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
  }
  EXPECT_NE(text.find("zebp://admin:***@10.1.2.3"), std::string::npos);
  EXPECT_NE(text.find("Basic ********"), std::string::npos);
}

TEST_F(LoggerTest, DumpIsStampedAndWritten) {
  log.setDirectory(dir.str().c_str());
  auto c = connection("http://10.1.2.3:8080", "10.1.2.3", 0x0A010203, 8080);
  const unsigned char h[16] = {0, 0x2F, 0x10, 0x30, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  const unsigned char p[2] = {1, 2};
  log.dump(c.get(), "send", PacketView{h, p, 2, nullptr, 0});
  EXPECT_EQ(logtest::readFile(at("10.1.2.3_8080.log")),
            "2026-12-14 09:05:07.042 send 002f1030.00010000.00000000.00000002: 0102\n");
}

TEST_F(LoggerTest, RetentionPutsLogsIntoDayFoldersThatFollowTheDate) {
  log.setDirectory(dir.str().c_str());
  ASSERT_EQ(log.setRetention(7), LogSettings::Applied);
  auto c = connection("http://10.1.2.3", "10.1.2.3", 0x0A010203, 80);
  EXPECT_EQ(log.dayFolder(), "2026-12-14/");
  EXPECT_TRUE(fs::exists(at("2026-12-14/10.1.2.3.log")));
  EXPECT_TRUE(fs::exists(at("2026-12-14/127.1.1.1.log")));

  now = logtest::localTime(2026, 12, 14, 23, 59, 59, 999);
  log.onTick();
  EXPECT_EQ(log.dayFolder(), "2026-12-14/");

  now = logtest::localTime(2026, 12, 15, 0, 0, 0, 1);
  log.onTick();
  EXPECT_EQ(log.dayFolder(), "2026-12-15/");
  log.line(c.get(), "conn", "after midnight");
  EXPECT_EQ(logtest::readFile(at("2026-12-14/10.1.2.3.log")), "");
  EXPECT_EQ(logtest::readFile(at("2026-12-15/10.1.2.3.log")),
            "2026-12-15 00:00:00.001 conn after midnight\n");
  EXPECT_NE(logtest::readFile(at("2026-12-15/127.1.1.1.log")).find(" init os "), std::string::npos);

  // Retention 0 goes back to the directory itself.
  log.setRetention(0);
  EXPECT_EQ(log.dayFolder(), "");
  EXPECT_TRUE(fs::exists(at("10.1.2.3.log")));
}

TEST_F(LoggerTest, FilterSelectsConnectionsButNeverTheGeneralLog) {
  log.setDirectory(dir.str().c_str());
  ASSERT_EQ(log.setFilter("10\\.1\\.2\\."), LogSettings::Applied);
  auto near = connection("http://10.1.2.3", "10.1.2.3", 0x0A010203, 80);
  auto far = connection("http://10.9.9.9", "10.9.9.9", 0x0A090909, 80);
  EXPECT_TRUE(log.isOpen(near.get()));
  EXPECT_FALSE(log.isOpen(far.get()));
  EXPECT_FALSE(fs::exists(at("10.9.9.9.log")));
  EXPECT_TRUE(log.isOpen(nullptr));

  // A pattern that does not compile changes nothing.
  EXPECT_EQ(log.setFilter("(10"), LogSettings::InvalidPattern);
  EXPECT_EQ(log.filter(), "10\\.1\\.2\\.");
  EXPECT_TRUE(log.isOpen(near.get()));
  EXPECT_FALSE(log.isOpen(far.get()));

  ASSERT_EQ(log.setFilter("."), LogSettings::Applied);
  EXPECT_TRUE(log.isOpen(far.get()));
}

TEST_F(LoggerTest, RegistrySettingsWinOverTheApplication) {
  logtest::MemoryKey key;
  key.putString("ZebpLogPath", dir.str());
  key.putString("ZebpLogFilter", "cam");
  log.applyRegistry(key);
  EXPECT_TRUE(log.enabled());
  EXPECT_TRUE(fs::exists(at("127.1.1.1.log")));

  logtest::ScratchDir other;
  EXPECT_EQ(log.setDirectory(other.str().c_str()), LogSettings::FixedByRegistry);
  EXPECT_EQ(log.setDirectory(nullptr), LogSettings::FixedByRegistry);
  EXPECT_EQ(log.directory(), dir.str());
  EXPECT_EQ(log.setFilter("."), LogSettings::FixedByRegistry);
  EXPECT_EQ(log.filter(), "cam");
  EXPECT_EQ(log.setRetention(3), LogSettings::Applied);
  EXPECT_TRUE(fs::is_empty(other.path()));
}

TEST_F(LoggerTest, WithoutDirectoryNothingIsWritten) {
  auto c = connection("http://10.1.2.3", "10.1.2.3", 0x0A010203, 80);
  EXPECT_FALSE(log.enabled());
  EXPECT_FALSE(log.isOpen(c.get()));
  log.line(c.get(), "conn", "x");
  log.linef(nullptr, "app ", "y");
  EXPECT_TRUE(fs::is_empty(dir.path()));

  log.setDirectory(dir.str().c_str());
  log.line(c.get(), "conn", "kept");
  ASSERT_EQ(log.setDirectory(nullptr), LogSettings::Applied);
  EXPECT_FALSE(log.isOpen(c.get()));
  EXPECT_FALSE(log.isOpen(nullptr));
  log.line(c.get(), "conn", "lost");
  EXPECT_EQ(logtest::readFile(at("10.1.2.3.log")), "2026-12-14 09:05:07.042 conn kept\n");
}

TEST_F(LoggerTest, UnopenableFilesLeaveTheConnectionWithoutLog) {
  ASSERT_EQ(log.setDirectory((dir.str() + "/missing").c_str()), LogSettings::Applied);
  auto c = connection("http://10.1.2.3", "10.1.2.3", 0x0A010203, 80);
  EXPECT_FALSE(log.isOpen(c.get()));
  log.line(c.get(), "conn", "nowhere");
  EXPECT_FALSE(fs::exists(at("missing")));
}

TEST_F(LoggerTest, FilesAreAppendedAcrossReopens) {
  log.setDirectory(dir.str().c_str());
  auto c = connection("http://10.1.2.3", "10.1.2.3", 0x0A010203, 80);
  log.line(c.get(), "conn", "one");
  log.reopenAll();
  log.line(c.get(), "conn", "two");
  EXPECT_EQ(logtest::readFile(at("10.1.2.3.log")),
            "2026-12-14 09:05:07.042 conn one\n2026-12-14 09:05:07.042 conn two\n");
}

TEST_F(LoggerTest, OpenHandlesAreBoundedWithoutLosingLines) {
  log.setMaxOpenFiles(2);
  log.setDirectory(dir.str().c_str());
  std::vector<std::unique_ptr<ConnectionLog>> conns;
  for (std::uint32_t i = 1; i <= 5; ++i) {
    conns.push_back(connection("http://10.0.0." + std::to_string(i), "", 0x0A000000 + i, 80));
  }
  for (int round = 0; round < 3; ++round) {
    for (auto& c : conns) log.linef(c.get(), "conn", "round %d", round);
  }
  int open = 0;
  for (auto& c : conns) {
    EXPECT_TRUE(log.isOpen(c.get()));
    open += c->file != nullptr;
  }
  EXPECT_LE(open, 2);
  EXPECT_TRUE(log.isOpen(nullptr));  // the general log stays open
  for (std::uint32_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(logtest::readFile(at("10.0.0." + std::to_string(i) + ".log")),
              "2026-12-14 09:05:07.042 conn round 0\n"
              "2026-12-14 09:05:07.042 conn round 1\n"
              "2026-12-14 09:05:07.042 conn round 2\n");
  }
}

TEST(LoggerLifetime, RecordsAndLoggerMayEndInEitherOrder) {
  logtest::ScratchDir dir;
  auto c = std::make_unique<ConnectionLog>();
  c->url = "http://10.1.2.3";
  c->ipv4 = 0x0A010203;
  c->port = 80;
  {
    Logger log;
    log.setDirectory(dir.str().c_str());
    log.attach(*c);
    auto gone = std::make_unique<ConnectionLog>();
    gone->url = "http://10.1.2.4";
    gone->ipv4 = 0x0A010204;
    gone->port = 80;
    log.attach(*gone);
    gone.reset();     // detaches itself
    log.reopenAll();  // must not touch the freed record
    EXPECT_TRUE(log.isOpen(c.get()));
  }
  EXPECT_EQ(c->owner, nullptr);
  EXPECT_EQ(c->file, nullptr);
}

}  // namespace
}  // namespace zebplus::detail
