// The run report: its exact text, its file name, and a file that is either whole or absent:
// a folder that cannot be written and a disk that fills up are reported, never half written.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/LocalTime.h"
#include "source/src/config/RunReport.h"

namespace lanvo {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

const std::vector<DeviceOutcome> kRows = {
    {"00-1b-2c-00-00-01", "10.0.0.5", "10.0.0.50", "Gate \"1\"", true, ""},
    {"00-1b-2c-00-00-02", "10.0.0.6", "dhcp", "Caf\xC3\xA9", false, "login refused"},
    {"00-1b-2c-00-00-03", "10.0.0.7", "", "", false, "refused the DNS server (error 0x70)"},
};
const std::string kText =
    "[\n"
    " {\"mac\": \"00-1b-2c-00-00-01\", \"oldIp\": \"10.0.0.5\", \"newIp\": \"10.0.0.50\", "
    "\"name\": "
    "\"Gate \\\"1\\\"\", \"result\": \"done\", \"reason\": \"\"},\n"
    " {\"mac\": \"00-1b-2c-00-00-02\", \"oldIp\": \"10.0.0.6\", \"newIp\": \"dhcp\", \"name\": "
    "\"Caf\xC3\xA9\", "
    "\"result\": \"failed\", \"reason\": \"login refused\"},\n"
    " {\"mac\": \"00-1b-2c-00-00-03\", \"oldIp\": \"10.0.0.7\", \"newIp\": \"\", \"name\": \"\", "
    "\"result\": \"failed\", \"reason\": \"refused the DNS server (error 0x70)\"}\n"
    "]\n";

class RunReportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("lanvo-report-test-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override {
    for (const fs::path& m : mounts) ::umount(m.c_str());
    fs::remove_all(root);
  }
  // A folder on its own small file system, read-only or not. As root, permissions stop
  // nothing, so the test mounts one in a mount namespace of its own; an ordinary user gets
  // a folder without write permission instead (read-only case only).
  bool mountSmall(const fs::path& folder, bool readOnly) {
    fs::create_directories(folder);
    if (::geteuid() != 0) return readOnly && ::chmod(folder.c_str(), 0555) == 0;
    if (mounts.empty() && (::unshare(CLONE_NEWNS) != 0 ||
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
      return false;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=8k") != 0)
      return false;
    mounts.push_back(folder);
    return true;
  }
  fs::path root;
  std::vector<fs::path> mounts;
};

TEST(RunReport, ExactTextAndFileName) {
  EXPECT_EQ(outcomesJson(kRows), kText);
  EXPECT_EQ(outcomesJson({}), "[]\n");
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 3;
  EXPECT_EQ(runReportFileName(t), "20261205-090703.json");
}

TEST(RunReport, FolderFollowsTheStateHome) {
  const char* savedState = std::getenv("XDG_STATE_HOME");
  const std::string saved = savedState ? savedState : "";
  ::setenv("XDG_STATE_HOME", "/srv/state", 1);
  EXPECT_EQ(runReportFolder(), "/srv/state/lanvo/runs");
  ::unsetenv("XDG_STATE_HOME");
  ::setenv("HOME", "/home/installer", 1);
  EXPECT_EQ(runReportFolder(), "/home/installer/.local/state/lanvo/runs");
  ::setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored
  EXPECT_EQ(runReportFolder(), "/home/installer/.local/state/lanvo/runs");
  if (savedState) ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_STATE_HOME");
}

TEST_F(RunReportFiles, WritesTheWholeReportAndKeepsEarlierOnesOfTheSameSecond) {
  const fs::path folder = root / "state" / "lanvo" / "runs";
  const std::time_t end = 1800000000;
  const std::string name = runReportFileName(platform::localtime::toLocal(end));
  const ReportWritten first = writeRunReport(folder.string(), end, kRows);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.path, (folder / name).string());
  EXPECT_EQ(readAll(first.path), kText);
  const ReportWritten second = writeRunReport(folder.string(), end, {kRows[0]});
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.path, (folder / (name.substr(0, 15) + "-2.json")).string());
  EXPECT_EQ(readAll(first.path), kText) << "the first report stays";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2) << "no temporary file left";
}

TEST_F(RunReportFiles, AReadOnlyFolderIsReportedInWords) {
  const fs::path locked = root / "locked";
  ASSERT_TRUE(mountSmall(locked, true)) << "needs root and a mount namespace, or an ordinary user";
  const ReportWritten made =
      writeRunReport((locked / "lanvo" / "runs").string(), 1800000000, kRows);
  EXPECT_FALSE(made.ok);
  EXPECT_NE(made.error.find("cannot create the folder " + (locked / "lanvo").string()),
            std::string::npos)
      << made.error;
  EXPECT_NE(made.error.find(::geteuid() == 0 ? "Read-only file system" : "Permission denied"),
            std::string::npos)
      << made.error;
}

TEST_F(RunReportFiles, AFullDiskLeavesNoPartOfTheReport) {
  const fs::path small = root / "small";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a small file system";
  ASSERT_TRUE(mountSmall(small, false));
  std::vector<DeviceOutcome> many(200, kRows[1]);  // about 30 KB, more than the 8 KB there
  const ReportWritten full = writeRunReport(small.string(), 1800000000, many);
  EXPECT_FALSE(full.ok);
  EXPECT_NE(full.error.find("No space left on device"), std::string::npos) << full.error;
  EXPECT_TRUE(fs::is_empty(small)) << "neither the report nor its temporary file is left";
}

}  // namespace
}  // namespace lanvo
