// The files the program writes for the user: permissions from the umask without changing it,
// links written through, the group kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Files.h"
#include "platform/ReplaceFile.h"

// Every umask() call of the program comes here. Setting the umask, even to restore it at
// once, changes it for every thread: a log file another thread creates meanwhile gets 0666.
namespace {
std::atomic<int> umaskCalls{0};
}
extern "C" mode_t umask(mode_t mask) {
  ++umaskCalls;
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

namespace fs = std::filesystem;

mode_t setMask(mode_t mask) { return static_cast<mode_t>(::syscall(SYS_umask, mask)); }

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lanvo-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    oldMask_ = setMask(027);
    umaskCalls = 0;
  }
  void TearDown() override {
    setMask(oldMask_);
    fs::remove_all(dir_);
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static struct stat info(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
  }

  fs::path dir_;
  mode_t oldMask_ = 022;
};

TEST_F(Files, NewFilesTakeTheUmaskWithoutAnyoneChangingIt) {
  EXPECT_EQ(platform::files::currentUmask(), 027u);
  std::string error;
  ASSERT_TRUE(
      platform::files::writeFileAtomically((dir_ / "report.json").string(), "{}", false, error))
      << error;
  int errorCode = 0;
  ASSERT_TRUE(platform::replaceFile((dir_ / "list.csv").string(), "a;b\n", errorCode)) << errorCode;
  EXPECT_EQ(umaskCalls.load(), 0) << "the process umask was changed, if only for a moment";
  EXPECT_EQ(info(dir_ / "report.json").st_mode & 07777, 0640u);
  EXPECT_EQ(info(dir_ / "list.csv").st_mode & 07777, 0640u);
  EXPECT_EQ(setMask(027), 027u);
}

TEST_F(Files, ReplaceWritesThroughLinksToRegularFiles) {
  const fs::path real = dir_ / "site" / "list.csv";
  fs::create_directories(real.parent_path());
  std::ofstream(real) << "old\n";
  fs::create_symlink(real, dir_ / "link.csv");
  fs::create_symlink("link.csv", dir_ / "chain.csv");  // relative, through another link
  int error = 0;
  for (const char* name : {"link.csv", "chain.csv"}) {
    const std::string text = std::string("new through ") + name + "\n";
    ASSERT_TRUE(platform::replaceFile((dir_ / name).string(), text, error)) << name << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name << " was replaced by a file";
    EXPECT_EQ(read(real), text);
  }
  // Nothing but the target's own folder got a file; no temporary file is left anywhere.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 3);
  EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), {}), 1);

  // A link that leads nowhere or to a folder is refused and left as it was.
  fs::create_symlink(dir_ / "gone.csv", dir_ / "dangling.csv");
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(dir_ / "folder", dir_ / "to-folder.csv");
  const struct {
    const char* name;
    int error;
  } refused[] = {{"dangling.csv", ENOENT}, {"to-folder.csv", EINVAL}};
  for (const auto& r : refused) {
    EXPECT_FALSE(platform::replaceFile((dir_ / r.name).string(), "x", error)) << r.name;
    EXPECT_EQ(error, r.error) << r.name;
    EXPECT_TRUE(fs::is_symlink(dir_ / r.name)) << r.name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "gone.csv"));
}

TEST_F(Files, ReplaceKeepsTheModeAndTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file another group needs root";
  const fs::path shared = dir_ / "shared.csv";
  std::ofstream(shared) << "old\n";
  ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(-1), 65534), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0664), 0);
  int error = 0;
  ASSERT_TRUE(platform::replaceFile(shared.string(), "new\n", error)) << error;
  const struct stat st = info(shared);
  EXPECT_EQ(st.st_gid, 65534u) << "the project group was lost";
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(read(shared), "new\n");
}

}  // namespace
