/*
 * Checks how Settings maps its reads, writes and groups onto registry keys. Each test gets its own
 * temporary registry, fills it through Key, works on it through Settings and, where the place
 * matters, asks Key which root a value ended up in. A path that starts with a root name uses that
 * root alone. A plain name stands for a key under both the current user and the local machine,
 * where reads try the user first and writes try the machine first.
 */
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Registry.h"
#include "tests/platform-registry/TempRegistry.h"

namespace tlmlib {
namespace {

using lanvo::test::setImmutable;
using lanvo::test::TempDir;
using lanvo::test::TempRegistry;
using platform::registry::Key;
using platform::registry::Root;

constexpr const char* kNetworkKey =
    "\\\\HKLM\\SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

std::string machineValue(const char* path, const char* name) {
  auto key = Key::open(Root::LocalMachine, path, false);
  auto v = key ? key->query(name) : std::nullopt;
  return v ? v->text : "<none>";
}

class RegistryBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // Copied at once, since the pointer from getenv need not stay valid after the setenv that
    // follows.
    oldPath_ = path ? path : "";
    ::setenv("PATH", noNmcli_.path().c_str(), 1);  // the interface name stands for the connection
  }
  void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

  TempRegistry reg_;
  // An empty folder that serves as the whole PATH, so that no nmcli program can be found during
  // the test.
  TempDir noNmcli_;
  std::string oldPath_;
};

TEST_F(RegistryBackend, ConnectionNameThroughReadOnlyKey) {
  bool found = false;
  {
    Settings s((std::string(kNetworkKey) + "\\lo\\Connection").c_str(), nullptr,
               Settings::kRegistry);
    // "lo" is the loopback interface, which needs no set-up on the test machine. With no
    // connection name to look up, the interface name itself comes back.
    EXPECT_EQ(s.readString("Name", nullptr, &found), "lo");
    EXPECT_TRUE(found);
    EXPECT_EQ(s.readString("Missing", nullptr, &found), "");
    EXPECT_FALSE(found);
    EXPECT_FALSE(s.writeString("Name", "other"));
  }
  Settings none((std::string(kNetworkKey) + "\\nosuchif0\\Connection").c_str(), nullptr,
                Settings::kRegistry);
  EXPECT_EQ(none.readString("Name", nullptr, &found), "");
  EXPECT_FALSE(found);
}

TEST_F(RegistryBackend, UnwritableKeyStillReads) {
  auto key = Key::create(Root::LocalMachine, "Software\\Vendor");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setString("Name", "Office LAN"));
  std::string dir = reg_.machine() + "/HKLM/Software/Vendor";
  // Both locks are needed: one keeps the value file from being changed, the other keeps the folder
  // from taking a new file in its place. They go on after the value has been stored.
  if (!setImmutable(dir + "/.values", true) || !setImmutable(dir, true))
    GTEST_SKIP() << "no immutable files here";
  Settings s("\\\\HKLM\\Software\\Vendor", nullptr, Settings::kRegistry);
  bool found = false;
  EXPECT_EQ(s.readString("Name", nullptr, &found), "Office LAN");
  EXPECT_TRUE(found);
  EXPECT_FALSE(s.writeString("Name", "changed"));
  EXPECT_FALSE(s.remove("Name"));
  // The refused write and remove must leave the stored value as it was.
  EXPECT_EQ(s.readString("Name", nullptr, nullptr), "Office LAN");
}

TEST_F(RegistryBackend, RelativePathReadsUserFirstAndWritesMachineFirst) {
  ASSERT_TRUE(Key::create(Root::CurrentUser, "SOFTWARE\\Tovrin\\Foo")->setString("Both", "user"));
  ASSERT_TRUE(
      Key::create(Root::LocalMachine, "SOFTWARE\\Tovrin\\Foo")->setString("Both", "machine"));
  ASSERT_TRUE(Key::create(Root::LocalMachine, "SOFTWARE\\Tovrin\\Foo")->setDWord("OnlyMachine", 7));

  Settings s("Foo", nullptr, Settings::kRegistry);
  EXPECT_EQ(s.readString("both", nullptr, nullptr), "user");
  bool found = false;
  EXPECT_EQ(s.readUInt("OnlyMachine", 1, &found), 7u);
  EXPECT_TRUE(found);

  EXPECT_TRUE(s.writeString("New", "v1"));
  // The write is in the registry while the Settings object is still alive; unlike the INI files it
  // does not wait for the object to be destroyed.
  EXPECT_EQ(machineValue("SOFTWARE\\Tovrin\\Foo", "New"), "v1");
  // The user key was created above, so open gives a key to query; only the value must be absent.
  EXPECT_FALSE(Key::open(Root::CurrentUser, "SOFTWARE\\Tovrin\\Foo", false)->query("New"));

  // remove takes the value out of both scopes.
  EXPECT_TRUE(s.remove("Both"));
  EXPECT_EQ(s.readString("Both", "gone", &found), "gone");
  EXPECT_FALSE(found);
  // Nothing is left in either scope, so a second remove reports failure.
  EXPECT_FALSE(s.remove("Both"));
}

// A user value hides the machine value only if it can be read as the type asked for. One that is
// too long or of the other type is passed over as if it were missing, and found then reports on
// the machine value.
TEST_F(RegistryBackend, UnreadableUserValueFallsBackToTheMachineValue) {
  auto user = Key::create(Root::CurrentUser, "SOFTWARE\\Tovrin\\Foo");
  auto machine = Key::create(Root::LocalMachine, "SOFTWARE\\Tovrin\\Foo");
  ASSERT_TRUE(user && machine);
  ASSERT_TRUE(user->setString("Name", std::string(600, 'u')));  // too long for the read buffer
  ASSERT_TRUE(machine->setString("Name", "Office LAN"));
  ASSERT_TRUE(user->setString("Count", "12"));  // a number stored as text
  ASSERT_TRUE(machine->setDWord("Count", 12));
  ASSERT_TRUE(user->setDWord("Label", 3));  // a text stored as a number
  ASSERT_TRUE(machine->setString("Label", "third"));

  Settings s("Foo", nullptr, Settings::kRegistry);
  bool found = false;
  EXPECT_EQ(s.readString("Name", nullptr, &found), "Office LAN");
  EXPECT_TRUE(found);
  EXPECT_EQ(s.readUInt("Count", 0, &found), 12u);
  EXPECT_TRUE(found);
  EXPECT_EQ(s.readInt("Count", 0, &found), 12);
  EXPECT_TRUE(found);
  EXPECT_EQ(s.readString("Label", nullptr, &found), "third");
  EXPECT_TRUE(found);
  // Unreadable in both: the default.
  ASSERT_TRUE(machine->setString("Name", std::string(511, 'm')));
  // 511 characters are one more than a read accepts, so now the machine value fails as well as the
  // 600-character user value.
  EXPECT_EQ(s.readString("Name", "none", &found), "none");
  EXPECT_FALSE(found);
}

TEST_F(RegistryBackend, WriteFallsBackToUserWhenMachineIsLocked) {
  ASSERT_TRUE(Key::create(Root::CurrentUser, "SOFTWARE\\Tovrin\\Foo"));
  ASSERT_TRUE(Key::create(Root::LocalMachine, "SOFTWARE\\Tovrin\\Foo"));
  if (!setImmutable(reg_.machine() + "/HKLM/SOFTWARE/Tovrin/Foo", true))
    GTEST_SKIP() << "no immutable files here";
  Settings s("Foo", nullptr, Settings::kRegistry);
  EXPECT_TRUE(s.writeInt("Count", -2));
  // A signed value is stored as the same 32 bits unsigned: -2 becomes 4294967294, which is
  // 0xfffffffe. readInt below turns it back into -2.
  EXPECT_EQ(Key::open(Root::CurrentUser, "SOFTWARE\\Tovrin\\Foo", false)->query("Count")->dword,
            0xfffffffeu);
  EXPECT_EQ(s.readInt("Count", 0, nullptr), -2);
}

TEST_F(RegistryBackend, TypesAndStringLimit) {
  auto key = Key::create(Root::LocalMachine, "Software\\Limits");
  ASSERT_TRUE(key);
  key->setDWord("Number", 42);
  key->setString("Text", "42");
  // The limit lies between these two: 510 characters can be read and 511 cannot. Storing the
  // longer text is still possible, only reading it through Settings fails.
  key->setString("Fits", std::string(510, 'a'));
  key->setString("TooLong", std::string(511, 'b'));
  key->setString("Long", std::string(600, 'c'));

  Settings s("\\\\HKLM\\Software\\Limits", nullptr, Settings::kRegistry);
  bool found = true;
  // Types are not converted: the number 42 is no text, and the text "42" below is no number. Both
  // reads give their default and clear found.
  EXPECT_EQ(s.readString("Number", "dflt", &found), "dflt");
  EXPECT_FALSE(found);
  EXPECT_EQ(s.readUInt("Text", 5, &found), 5u);
  EXPECT_FALSE(found);
  EXPECT_EQ(s.readInt("Number", 0, &found), 42);
  EXPECT_TRUE(found);
  EXPECT_EQ(s.readString("Fits", nullptr, &found).size(), 510u);
  EXPECT_TRUE(found);
  EXPECT_EQ(s.readString("TooLong", nullptr, &found), "");
  EXPECT_FALSE(found);
  EXPECT_EQ(s.readString("Long", "x", &found), "x");
  EXPECT_FALSE(found);
}

TEST_F(RegistryBackend, GroupsAreSubkeysNamesIgnoreCase) {
  // The base key has to exist beforehand; the group keys below it are created on demand.
  ASSERT_TRUE(Key::create(Root::LocalMachine, "Software\\App"));
  Settings s("\\\\HKLM\\Software\\App", "Display", Settings::kRegistry);
  // The group key did not exist: setGroup created it because the base key was writable.
  EXPECT_TRUE(s.writeString("Width", "800"));
  s.setGroup("DISPLAY");
  EXPECT_EQ(s.readString("width", nullptr, nullptr), "800");
  // Replaces the value stored as "Width", as the read under the first spelling shows.
  EXPECT_TRUE(s.writeString("WIDTH", "1024"));
  s.setGroup("display");
  EXPECT_EQ(s.readString("Width", nullptr, nullptr), "1024");
  s.setGroup("Network");
  EXPECT_TRUE(s.writeUInt("Port", 80));

  Settings base("\\\\HKLM\\Software\\App", nullptr, Settings::kRegistry);
  std::vector<std::string> groups;
  EXPECT_EQ(base.listGroups(groups, ScopeUser), 0);
  // Groups keep the spelling they were created with, here "Display" although it was later selected
  // in two other cases. The INI files list them in lower case instead.
  EXPECT_EQ(groups, (std::vector<std::string>{"Display", "Network"}));
  // An explicit root has no secondary key.
  std::vector<std::string> none;
  // A result other than 0 means the scope has no key to list, and the vector stays empty.
  EXPECT_NE(base.listGroups(none, ScopeMachine), 0);
  EXPECT_TRUE(none.empty());
}

TEST_F(RegistryBackend, RelativeGroupCreatedUnderMachine) {
  ASSERT_TRUE(Key::create(Root::CurrentUser, "SOFTWARE\\Tovrin\\Bar"));
  ASSERT_TRUE(Key::create(Root::LocalMachine, "SOFTWARE\\Tovrin\\Bar"));
  // The group exists under neither root, so this shows where a new one goes: to the machine, as
  // with new values.
  Settings s("Bar", "Jobs", Settings::kRegistry);
  EXPECT_TRUE(s.writeString("Last", "ok"));
  EXPECT_EQ(machineValue("SOFTWARE\\Tovrin\\Bar\\Jobs", "Last"), "ok");
  Settings bar("Bar", nullptr, Settings::kRegistry);
  std::vector<std::string> groups;
  bar.listGroups(groups, ScopeMachinePreferred);
  EXPECT_EQ(groups, std::vector<std::string>{"Jobs"});
}

TEST_F(RegistryBackend, NoBackendGivesDefaults) {
  // 7 selects neither kind of storage. The object can still be used: reads hand back the default
  // with found cleared, and writes report failure.
  Settings s("Foo", "G", 7);
  EXPECT_FALSE(s.hasBackend());
  bool found = true;
  EXPECT_EQ(s.readString("a", "d", &found), "d");
  EXPECT_FALSE(found);
  EXPECT_EQ(s.readString("a", nullptr, nullptr), "");
  EXPECT_EQ(s.readUInt("a", 3, nullptr), 3u);
  EXPECT_FALSE(s.writeString("a", "b"));
  // A double-backslash path with an unknown root opens nothing.
  ASSERT_TRUE(Key::create(Root::LocalMachine, "Software\\X")->setString("v", "1"));
  // The value does exist under the local machine, so finding it here would mean that an unknown
  // root falls back to a known one.
  Settings unknown("\\\\HKXX\\Software\\X", nullptr, Settings::kRegistry);
  EXPECT_EQ(unknown.readString("v", nullptr, &found), "");
  EXPECT_FALSE(found);
  EXPECT_FALSE(unknown.writeString("v", "2"));
}

}  // namespace
}  // namespace tlmlib
