// The device login of lanvo-cli: the password file's owner and mode checks (on the opened file),
// its first line, the environment variable, and logins the devices could not take.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tools/cli/LoginOptions.h"

namespace lanvo::cli {
namespace {

// Gives each test its own temporary folder, in which it places password files with chosen bytes
// and permissions. The tests hand resolveLogin the login options together with the password from
// the environment as a plain argument, so the real environment is never changed. The result is
// credentials, no credentials at all for the default login, or an error text. The folder is
// deleted after each test.
class PasswordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X letters, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/lanvo-login-XXXXXX";
    // A fatal failure here keeps the test body from running with an empty dir_, which would make
    // write() aim at the root folder.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The mode is set with chmod because the umask would alter the one given at creation. The
  // temporary stream closes at the end of its statement, so the bytes are in the file before the
  // mode changes.
  std::string write(const std::string& name, const std::string& bytes, mode_t mode) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  std::string dir_;
};

// Goes through permission bits of the group and of others. The owner's own bits do not matter, so
// 0400 and 0700 pass like 0600. When both faults apply, as in 0666, reading is the one reported.
TEST_F(PasswordFile, OnlyAFileItsOwnerAloneMayReadOrWriteIsTaken) {
  const std::string readable = " is readable by other users";
  const std::string writable = " is writable by other users";
  const struct {
    mode_t mode;
    std::string refusal;  // empty: taken
  } cases[] = {
      {0600, ""},
      {0400, ""},
      {0700, ""},
      {0640, readable},
      {0604, readable},
      {0644, readable},
      {0440, readable},
      {0444, readable},
      {0666, readable},
      // Not readable by others, but whoever may write it picks the password that is sent.
      {0620, writable},
      {0602, writable},
      {0622, writable},
      {0420, writable},
  };
  for (const auto& c : cases) {
    const std::string path = write("pw", "s3cret\n", c.mode);
    const LoginResult got = resolveLogin({"installer", path}, nullptr);
    // The trace shows the mode in decimal: 0640 appears as 416.
    SCOPED_TRACE(std::to_string(c.mode));
    if (c.refusal.empty()) {
      ASSERT_TRUE(got.ok()) << got.error;
      ASSERT_TRUE(got.credentials);
      EXPECT_EQ(got.credentials->password, "s3cret");
      EXPECT_EQ(got.credentials->user, "installer");
    } else {
      EXPECT_EQ(got.error, path + c.refusal);
      // A refusal must leave no credentials behind that a caller could send by mistake.
      EXPECT_FALSE(got.credentials);
    }
  }
}

TEST_F(PasswordFile, AFileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  // Mode 0600 passes the permission check, so the refusal can only come from the owner.
  const std::string path = write("theirs", "s3cret\n", 0600);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  const LoginResult got = resolveLogin({"installer", path}, nullptr);
  EXPECT_EQ(got.error, path + " belongs to another user");
  EXPECT_FALSE(got.credentials);
}

TEST_F(PasswordFile, FirstLineOnlyAndTheEnvironmentAsTheAlternative) {
  // Both line endings are stripped, and the last line may lack one. An empty first line is an
  // empty password: neither the second line nor the environment takes its place.
  const struct {
    const char* bytes;
    const char* password;
  } lines[] = {
      {"s3cret\nsecond line\n", "s3cret"}, {"crlf\r\nx", "crlf"}, {"no end", "no end"},
      {"\nafter an empty line", ""},       {"a:b c\n", "a:b c"},
  };
  for (const auto& l : lines) {
    const LoginResult got =
        resolveLogin({"installer", write("pw", l.bytes, 0600)}, "from-environment");
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(got.credentials->password, l.password);  // the file wins over the environment
  }
  // An empty path means that no password file was named, so the environment supplies the password
  // for the given user.
  LoginResult env = resolveLogin({"installer", ""}, "from-environment");
  ASSERT_TRUE(env.credentials);
  EXPECT_EQ(env.credentials->password, "from-environment");
  // Only the environment: the device's default user carries it.
  env = resolveLogin({std::nullopt, ""}, "from-environment");
  ASSERT_TRUE(env.credentials);
  EXPECT_EQ(env.credentials->user, "");
  // Nothing given, or an empty variable: the default login, no credentials at all.
  EXPECT_FALSE(resolveLogin({std::nullopt, ""}, nullptr).credentials);
  EXPECT_FALSE(resolveLogin({std::nullopt, ""}, "").credentials);
  // A user alone: that user with an empty password.
  env = resolveLogin({"service", ""}, nullptr);
  ASSERT_TRUE(env.credentials);
  EXPECT_EQ(env.credentials->password, "");
}

// Complete messages are compared where possible, which also proves that they hold nothing of the
// password.
TEST_F(PasswordFile, UnusableFilesAndPasswordsAreRefusedWithoutShowingThePassword) {
  const std::string missing = dir_ + "/missing";
  EXPECT_EQ(resolveLogin({"u", missing}, nullptr).error,
            "cannot read " + missing + ": No such file or directory");
  EXPECT_EQ(resolveLogin({"u", dir_}, nullptr).error, dir_ + " is not a regular file");
  const std::string fifo = dir_ + "/fifo";
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a blocking
  // open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(resolveLogin({"u", fifo}, nullptr).error,
            fifo + " is not a regular file");  // and no hang

  const std::string secret = "x@" + std::string(60, 'y');
  const LoginResult at = resolveLogin({"u", write("at", "pass@word\n", 0600)}, nullptr);
  EXPECT_EQ(at.error,
            "the device login cannot be used: The password cannot contain '@': a device URL cannot "
            "carry it.");
  // The file holds 5000 characters but the message speaks of 4096: reading stops at that bound,
  // and the length check sees only what was read.
  const LoginResult longOne =
      resolveLogin({"u", write("long", std::string(5000, 'z'), 0600)}, nullptr);
  EXPECT_EQ(longOne.error,
            "the device login cannot be used: The password has 4096 characters; a device takes at "
            "most 43.");
  // The user name is what the message must complain about. The password has 62 characters, mostly
  // y, so a run of four would betray any part of it in the text.
  const LoginResult user = resolveLogin({std::string(20, 'u'), ""}, secret.c_str());
  EXPECT_NE(user.error.find("The user name has 20 characters"), std::string::npos);
  EXPECT_EQ(user.error.find("yyyy"), std::string::npos);
}

}  // namespace
}  // namespace lanvo::cli
