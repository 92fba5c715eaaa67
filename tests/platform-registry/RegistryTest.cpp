/*
 * Exercises registry keys stored as folders, each with its values in a .values file, under roots
 * that TempRegistry redirects through environment variables. A TempRegistry therefore has to exist
 * before a test opens its first key. The ConnectionKeyTest cases cover one path that is answered
 * from the network interfaces and nmcli instead of from stored files, which they steer by
 * replacing PATH.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/platform-registry/TempRegistry.h"

namespace platform::registry {
namespace {

using lanvo::test::setImmutable;
using lanvo::test::TempDir;
using lanvo::test::TempRegistry;

constexpr const char* kConnectionPath =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}"
    "\\lo\\Connection";

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Registry, ValuesSurviveReopenAndNamesIgnoreCase) {
  TempRegistry reg;
  {
    auto key = Key::create(Root::LocalMachine, "Software\\Tovrin\\Nivex");
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->writable());
    EXPECT_TRUE(key->setString("ZebpLogPath", "/var/log/lanvo"));
    EXPECT_TRUE(key->setDWord("ZebpLogLevel", 10));
    EXPECT_TRUE(key->setString("zebplogpath", "/tmp/x \"quoted\"\\\n"));  // replaces, one value
  }
  // The writing key is gone by now, so these answers come from what was stored, found under
  // different case.
  auto key = Key::open(Root::LocalMachine, "SOFTWARE\\tovrin\\NIVEX", false);
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->writable());
  auto path = key->query("ZEBPLOGPATH");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->type, ValueType::String);
  EXPECT_EQ(path->text, "/tmp/x \"quoted\"\\\n");
  auto level = key->query("ZebpLogLevel");
  ASSERT_TRUE(level);
  EXPECT_EQ(level->type, ValueType::DWord);
  EXPECT_EQ(level->dword, 10u);
  EXPECT_FALSE(key->query("Missing"));
  // Opened read-only: no write goes through.
  EXPECT_FALSE(key->setDWord("ZebpLogLevel", 1));
  // The file keeps the case of the first creation and one line per value.
  std::string text = readAll(reg.machine() + "/HKLM/Software/Tovrin/Nivex/.values");
  // The name keeps its first spelling although the last write said "zebplogpath", and the newline
  // is stored as \x0a so that the value stays on one line.
  EXPECT_NE(text.find("\"ZebpLogPath\"=\"/tmp/x \\\"quoted\\\"\\\\\\x0a\"\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"ZebpLogLevel\"=dword:0000000a\n"), std::string::npos) << text;
}

TEST(Registry, RootsAreSeparateAndMissingKeysDoNotOpen) {
  TempRegistry reg;
  ASSERT_TRUE(Key::create(Root::CurrentUser, "Software\\A"));
  EXPECT_TRUE(Key::open(Root::CurrentUser, "software\\a", true));
  EXPECT_FALSE(Key::open(Root::LocalMachine, "Software\\A", false));
  EXPECT_FALSE(Key::open(Root::ClassesRoot, "Software\\A", false));
  // Opening does not create: A exists here, but its missing subkey B stays missing.
  EXPECT_FALSE(Key::open(Root::CurrentUser, "Software\\A\\B", false));
}

TEST(Registry, SubkeysAndDelete) {
  TempRegistry reg;
  ASSERT_TRUE(Key::create(Root::LocalMachine, "S\\Beta"));
  ASSERT_TRUE(Key::create(Root::LocalMachine, "S\\alpha/with%odd"));
  ASSERT_TRUE(Key::create(Root::LocalMachine, "S\\.hidden"));
  auto key = Key::open(Root::LocalMachine, "S", true);
  ASSERT_TRUE(key);
  std::vector<std::string> names = key->subkeys();
  // Names come back decoded and in byte order: '.' sorts before 'B', and capitals before small
  // letters.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "Beta", "alpha/with%odd"}));
  EXPECT_TRUE(Key::open(Root::LocalMachine, "s\\ALPHA/WITH%ODD", false));

  EXPECT_TRUE(key->setString("v", "1"));
  EXPECT_TRUE(key->deleteValue("V"));
  EXPECT_FALSE(key->deleteValue("V"));
  EXPECT_FALSE(key->query("v"));
}

TEST(Registry, UnwritableStorageOpensReadOnly) {
  TempRegistry reg;
  auto key = Key::create(Root::LocalMachine, "Software\\Locked");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setString("Name", "kept"));
  std::string dir = reg.machine() + "/HKLM/Software/Locked";
  // Both are locked because a writer could get round one alone: an immutable file can't be
  // rewritten, and an immutable folder takes no new file in its place. TempDir clears the
  // attributes again at the end.
  if (!setImmutable(dir + "/.values", true) || !setImmutable(dir, true))
    GTEST_SKIP() << "the file system cannot mark files immutable";

  EXPECT_FALSE(Key::open(Root::LocalMachine, "Software\\Locked", true));
  EXPECT_FALSE(Key::create(Root::LocalMachine, "Software\\Locked"));
  auto ro = Key::open(Root::LocalMachine, "Software\\Locked", false);
  ASSERT_TRUE(ro);
  EXPECT_FALSE(ro->writable());
  EXPECT_EQ(ro->query("name")->text, "kept");
  // The key object that was writable before still cannot change the locked file.
  EXPECT_FALSE(key->setString("Name", "lost"));
  EXPECT_EQ(ro->query("Name")->text, "kept");
}

TEST(Registry, UnreachableRootCreatesNothing) {
  ::setenv("LANVO_REGISTRY_MACHINE", "/proc/self/no-such-folder", 1);
  // The kernel allows no new folders under /proc, even for root, so the root can't be made.
  EXPECT_FALSE(Key::create(Root::LocalMachine, "Software\\X"));
  EXPECT_FALSE(Key::open(Root::LocalMachine, "Software\\X", false));
  ::unsetenv("LANVO_REGISTRY_MACHINE");
}

// Saves PATH before each test and puts it back afterwards, since PATH decides which nmcli, if any,
// the connection key finds.
class ConnectionKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
  }
  void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }
  // A PATH whose only entry is `dir` (so no real nmcli is found).
  void usePath(const std::string& dir) { ::setenv("PATH", dir.c_str(), 1); }
  std::string oldPath_;
};

TEST_F(ConnectionKeyTest, NameIsTheInterfaceWithoutNetworkManager) {
  TempRegistry reg;
  TempDir bin;
  // The folder is empty, so no nmcli is found and the name falls back to the interface name.
  usePath(bin.path());
  auto key = Key::open(Root::LocalMachine, kConnectionPath, false);
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->writable());
  auto name = key->query("name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->type, ValueType::String);
  EXPECT_EQ(name->text, "lo");
  EXPECT_FALSE(key->query("PnpInstanceID"));
  EXPECT_FALSE(key->setString("Name", "x"));
  // The key exists only for reading and only under LocalMachine: write access, creation and the
  // other root are all refused.
  EXPECT_FALSE(Key::open(Root::LocalMachine, kConnectionPath, true));
  EXPECT_FALSE(Key::create(Root::LocalMachine, kConnectionPath));
  EXPECT_FALSE(Key::open(Root::CurrentUser, kConnectionPath, false));
  std::string missing = kConnectionPath;
  missing.replace(missing.find("\\lo\\"), 4, "\\nosuchif0\\");
  EXPECT_FALSE(Key::open(Root::LocalMachine, missing, false));
}

TEST_F(ConnectionKeyTest, NameComesFromNetworkManager) {
  TempRegistry reg;
  TempDir bin;
  std::string script = bin.path() + "/nmcli";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n"
           "[ \"$*\" = \"-g GENERAL.CONNECTION device show lo\" ] && echo 'Office\\: LAN' && exit "
           "0\n"
           "exit 1\n";
  }
  ::chmod(script.c_str(), 0755);
  // The script's folder comes first and so hides a real nmcli.
  usePath(bin.path() + ":/bin:/usr/bin");
  auto key = Key::open(Root::LocalMachine, kConnectionPath, false);
  ASSERT_TRUE(key);
  // The terse output escapes the colon as "\:"; the key must return it without the backslash.
  EXPECT_EQ(key->query("Name")->text, "Office: LAN");
}

}  // namespace
}  // namespace platform::registry
