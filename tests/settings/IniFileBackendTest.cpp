/*
 * Checks how Settings stores values in INI files, both through its interface and in the raw text
 * on disk. The fixture points two environment variables at folders in a fresh temporary directory,
 * so a relative name leads to one machine file and one user file there. A Settings object keeps
 * its changes in memory and saves them when it is destroyed. That is why the tests write inside an
 * inner scope and look at the files, or open a second object, only after that scope has ended.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

#include "settings/LogSink.h"
#include "settings/Settings.h"
#include "settings/SettingsBackendIniFile.h"
#include "tests/platform-registry/TempRegistry.h"

namespace tlmlib {
namespace {

using lanvo::test::setImmutable;
using lanvo::test::TempDir;

// A file that cannot be opened reads as an empty string, so tests that care about its presence ask
// exists() as well.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the text
// is on disk before a Settings object opens it.
void writeAll(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// True for folders as well as files.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Joins level, category and text into one string, so a single comparison covers the whole message.
struct Captured : LogSink {
  std::vector<std::string> lines;
  void write(int level, const char* category, const char* text) override {
    lines.push_back(std::to_string(level) + "|" + category + "|" + text);
  }
};

// The variables must be set before a test builds its Settings object. They are process-wide, so
// TearDown removes them again before the folders go away with dir_.
class IniBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = dir_.path() + "/etc";
    user_ = dir_.path() + "/home";
    ::mkdir(machine_.c_str(), 0755);
    ::mkdir(user_.c_str(), 0755);
    ::setenv("LANVO_SETTINGS_MACHINE", machine_.c_str(), 1);
    ::setenv("LANVO_SETTINGS_USER", user_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("LANVO_SETTINGS_MACHINE");
    ::unsetenv("LANVO_SETTINGS_USER");
  }
  std::string machineFile() const { return machine_ + "/Foo.conf"; }
  std::string userFile() const { return user_ + "/Foo_user.conf"; }

  TempDir dir_;
  std::string machine_, user_;
};

TEST_F(IniBackend, RelativePathFilesAndUserFirst) {
  writeAll(machineFile(), "[General]\nboth = machine\nonlymachine = 12\n");
  writeAll(userFile(), "[General]\nboth = user\n");
  Settings s("Foo", nullptr, Settings::kIniFile);
  // The cast is valid only because kIniFile selected this backend.
  auto* ini = static_cast<SettingsBackendIniFile*>(s.backend());
  EXPECT_EQ(ini->machineFile(), machineFile());
  EXPECT_EQ(ini->userFile(), userFile());
  bool found = false;
  // The name is in both files and the user value wins; OnlyMachine is missing from the user file,
  // so its value comes from the machine file. Both are asked for in a different case than they are
  // stored.
  EXPECT_EQ(s.readString("Both", nullptr, &found), "user");
  EXPECT_TRUE(found);
  EXPECT_EQ(s.readUInt("OnlyMachine", 0, &found), 12u);
  EXPECT_TRUE(found);
  EXPECT_EQ(s.readInt("missing", -4, &found), -4);
  EXPECT_FALSE(found);
}

TEST_F(IniBackend, ReadsOnlyRewriteNothing) {
  const std::string machineText = "; kept as written\n[General]\nA=1\n";
  // The odd spacing, the lower-case section and the trailing comment would all change if the file
  // were written back. The value still reads as "two", without the comment.
  const std::string userText = "[general]\n  b = two ; comment\n";
  writeAll(machineFile(), machineText);
  writeAll(userFile(), userText);
  {
    Settings s("Foo", "General", Settings::kIniFile);
    EXPECT_EQ(s.readString("a", nullptr, nullptr), "1");
    EXPECT_EQ(s.readString("B", nullptr, nullptr), "two");
    std::vector<std::string> groups;
    s.listGroups(groups, ScopeMachine);
    EXPECT_EQ(groups, std::vector<std::string>{"general"});
  }
  EXPECT_EQ(readAll(machineFile()), machineText);
  EXPECT_EQ(readAll(userFile()), userText);
}

TEST_F(IniBackend, WritesGoToMachineAndSurviveReload) {
  {
    Settings s("Foo", "Net", Settings::kIniFile);
    EXPECT_TRUE(s.writeString("Host", "cam-1"));
    // The largest 32-bit unsigned value: a detour through a signed int would turn it into -1.
    EXPECT_TRUE(s.writeUInt("Port", 4294967295u));
    EXPECT_TRUE(s.writeInt("Offset", -3));
    EXPECT_EQ(s.readString("host", nullptr, nullptr), "cam-1");  // visible before saving
  }
  EXPECT_TRUE(exists(machineFile()));
  Settings again("Foo", "NET", Settings::kIniFile);
  EXPECT_EQ(again.readString("HOST", nullptr, nullptr), "cam-1");
  EXPECT_EQ(again.readUInt("port", 0, nullptr), 4294967295u);
  EXPECT_EQ(again.readInt("offset", 0, nullptr), -3);
  // The user file was only found writable (and created empty); it holds no value.
  EXPECT_EQ(readAll(userFile()).find("cam-1"), std::string::npos);
}

// Three spellings of the group and two of the key must meet in one entry. The second write
// replaces the first, so "first" may not appear in the saved text, and the group is listed once,
// in lower case.
TEST_F(IniBackend, NamesDifferingInCaseAreOneKey) {
  {
    Settings s("Foo", "Group", Settings::kIniFile);
    EXPECT_TRUE(s.writeString("Value", "first"));
    s.setGroup("GROUP");
    EXPECT_TRUE(s.writeString("VALUE", "second"));
    s.setGroup("group");
    EXPECT_EQ(s.readString("value", nullptr, nullptr), "second");
  }
  std::string text = readAll(machineFile());
  EXPECT_EQ(text.find("first"), std::string::npos);
  EXPECT_NE(text.find("second"), std::string::npos);
  Settings s("Foo", nullptr, Settings::kIniFile);
  std::vector<std::string> groups;
  s.listGroups(groups, ScopeMachinePreferred);
  EXPECT_EQ(groups, std::vector<std::string>{"group"});
}

// Neither folder exists, so no file can be created in them. The writes fail at once instead of at
// the save, and no missing folder is created on the way.
TEST_F(IniBackend, NeitherFileWritableFailsAndSavesNothing) {
  ::setenv("LANVO_SETTINGS_MACHINE", "/proc/self/no-such-folder", 1);
  ::setenv("LANVO_SETTINGS_USER", (dir_.path() + "/missing/folder").c_str(), 1);
  {
    Settings s("Foo", nullptr, Settings::kIniFile);
    EXPECT_FALSE(s.writeString("a", "b"));
    EXPECT_FALSE(s.writeInt("n", 1));
    EXPECT_FALSE(s.remove("a"));
  }
  EXPECT_FALSE(exists(dir_.path() + "/missing"));
}

TEST_F(IniBackend, LockedMachineFileSendsWritesToUserFile) {
  writeAll(machineFile(), "[General]\nx = machine\n");
  // The lock goes on after the file is filled and before Settings opens it. Where the flag cannot
  // be set the test has nothing to show and is skipped.
  if (!setImmutable(machineFile(), true)) GTEST_SKIP() << "no immutable files here";
  {
    Settings s("Foo", nullptr, Settings::kIniFile);
    EXPECT_TRUE(s.writeString("y", "user"));
    // remove touches only writable files: the locked machine value stays.
    EXPECT_FALSE(s.remove("x"));
  }
  EXPECT_EQ(readAll(machineFile()), "[General]\nx = machine\n");
  Settings s("Foo", nullptr, Settings::kIniFile);
  EXPECT_EQ(s.readString("y", nullptr, nullptr), "user");
}

TEST_F(IniBackend, RemoveFromBothFiles) {
  writeAll(machineFile(), "[General]\nk = m\n");
  writeAll(userFile(), "[General]\nk = u\n");
  {
    Settings s("Foo", nullptr, Settings::kIniFile);
    EXPECT_TRUE(s.remove("K"));
    // The first call removed the key from both files. Had it taken only the user value, this one
    // would find the machine value and succeed.
    EXPECT_FALSE(s.remove("K"));
    // Starts as true, so the check passes only if the read itself clears it.
    bool found = true;
    s.readString("k", nullptr, &found);
    EXPECT_FALSE(found);
  }
  Settings s("Foo", nullptr, Settings::kIniFile);
  bool found = true;
  s.readString("k", nullptr, &found);
  EXPECT_FALSE(found);
}

TEST_F(IniBackend, FailedSaveIsLogged) {
  // Declared outside the block because the message is logged when the Settings object is destroyed
  // at its end.
  Captured sink;
  setLogSink(&sink);
  {
    Settings s("Foo", nullptr, Settings::kIniFile);
    EXPECT_TRUE(s.writeString("a", "1"));
    // The file turns unwritable between the check and the save.
    ASSERT_TRUE(exists(machineFile()));
    if (!setImmutable(machineFile(), true)) {
      // The sink is a local object, so it is taken out before the skip returns from the test.
      setLogSink(nullptr);
      GTEST_SKIP() << "no immutable files here";
    }
  }
  setLogSink(nullptr);
  // The machine file is the only one with a change to lose, so one message is expected.
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0],
            "3|tlmlib::Settings|Unable to save file " + machineFile() + ", changes will get lost.");
}

TEST_F(IniBackend, RefusesWhatTheFileCannotCarry) {
  // 30 for the padded name and 3 for " = " leave 989 characters for the value, which makes a line
  // of 1022. One more character is refused below.
  const std::string longest(1022 - 33, 'v');  // "name" padded to 30, " = ", the value
  {
    Settings s("Foo", nullptr, Settings::kIniFile);
    // Written as it stands, the line break would end the value and start a section of its own.
    EXPECT_FALSE(s.writeString("a", "1\n[Other]\nb = 2"));
    EXPECT_FALSE(s.writeString("a=b", "1"));
    EXPECT_FALSE(s.writeString(";a", "1"));
    EXPECT_FALSE(s.writeString("\fa", "1"));
    // Values that would not come back as written: a comment sign cuts them, quotes and outer
    // spaces are stripped, and a final backslash joins the next line. Control characters are
    // refused too.
    for (const char* cut : {"a;b", "a#b", "\"quoted\"", "ends\\", " padded", "bell\a"})
      EXPECT_FALSE(s.writeString("a", cut)) << cut;
    // An equals sign matters only in the name, so it is allowed inside a value.
    EXPECT_TRUE(s.writeString("url", "http://cam/a?b=c&d"));
    EXPECT_TRUE(s.writeString("empty", ""));
    EXPECT_FALSE(s.writeString("name", (longest + "v").c_str()));
    EXPECT_TRUE(s.writeString("name", longest.c_str()));
    // A closing bracket would end the section header early, and iniparser uses the colon to
    // separate section and key.
    for (const char* group : {"bad]group", "a:b", " padded"}) {
      s.setGroup(group);
      EXPECT_FALSE(s.writeString("a", "1")) << group;
    }
  }
  Settings s("Foo", nullptr, Settings::kIniFile);
  EXPECT_EQ(s.readString("name", nullptr, nullptr), longest);
  EXPECT_EQ(s.readString("url", nullptr, nullptr), "http://cam/a?b=c&d");
  bool found = false;
  // The stored value counts as found, so the default "x" is not used.
  EXPECT_EQ(s.readString("empty", "x", &found), "");
  EXPECT_TRUE(found);
  std::vector<std::string> groups;
  s.listGroups(groups, ScopeMachine);
  // Values written without a group land in "general", and the refused groups left no section
  // behind.
  EXPECT_EQ(groups, std::vector<std::string>{"general"});
}

// Sections that iniparser loads but cannot write back ("[ ]" becomes a section without a name,
// whose keys are then written without one): the saved file must still load, with the value
// written into it.
TEST_F(IniBackend, OddSectionsInTheFileDoNotLoseWrittenValues) {
  const std::string path = dir_.path() + "/odd.ini";
  for (const char* text : {"[ ]\n[:]\n", "[ ]\nk = 1\n[:]\n", "[\b]\n[:]\n[ ]\n"}) {
    // The same path is filled anew each round, so no text sees the result of the one before.
    writeAll(path, text);
    {
      Settings s(path.c_str(), "Main", Settings::kIniFile);
      ASSERT_TRUE(s.writeString("k", "v")) << text;
    }
    Settings s(path.c_str(), "Main", Settings::kIniFile);
    bool found = false;
    EXPECT_EQ(s.readString("k", nullptr, &found), "v") << text;
    EXPECT_TRUE(found) << text;
  }
}

TEST_F(IniBackend, AbsolutePathIsTheOnlyFile) {
  const std::string path = dir_.path() + "/single.ini";
  {
    Settings s(path.c_str(), "Main", Settings::kIniFile);
    EXPECT_TRUE(s.writeString("k", "v"));
  }
  EXPECT_NE(readAll(path).find("k"), std::string::npos);
  // The path must not be treated as a relative name and placed in the machine folder.
  EXPECT_FALSE(exists(machine_ + "/" + path + ".conf"));
  Settings s(path.c_str(), "Main", Settings::kIniFile);
  EXPECT_EQ(s.readString("k", nullptr, nullptr), "v");
  std::vector<std::string> groups;
  s.listGroups(groups, ScopeMachinePreferred);  // no machine file: the user file answers
  EXPECT_EQ(groups, std::vector<std::string>{"main"});

  Settings none("", nullptr, Settings::kIniFile);
  EXPECT_FALSE(none.writeString("k", "v"));
}

}  // namespace
}  // namespace tlmlib

namespace tlmlib {
namespace {

// Many objects on the same files from several threads: the shared lock keeps iniparser and
// the files consistent (and ThreadSanitizer quiet). Objects alive at the same time do not
// merge their changes (the later save wins), so only a whole, readable file is certain.
TEST_F(IniBackend, ThreadsShareTheLock) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value, since the loop changes it while the threads run. Each pass builds
    // and destroys its own object, so every pass loads and saves the files.
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) {
        Settings s("Shared", ("T" + std::to_string(t)).c_str(), Settings::kIniFile);
        s.readString("n", nullptr, nullptr);
        s.writeInt("n", i);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  Settings s("Shared", nullptr, Settings::kIniFile);
  std::vector<std::string> groups;
  s.listGroups(groups, ScopeMachine);
  EXPECT_FALSE(groups.empty());
  for (const std::string& g : groups) {
    // The groups T0 to T3 are listed in lower case. Some may be missing, because a later save can
    // drop another thread's group, but no other name may turn up.
    EXPECT_TRUE(g.size() == 2 && g[0] == 't' && g[1] >= '0' && g[1] <= '3') << g;
    s.setGroup(g.c_str());
    // The threads write 0 to 19, so the default -1 would reveal a section whose value was lost.
    int n = s.readInt("n", -1, nullptr);
    EXPECT_TRUE(n >= 0 && n <= 19) << g << " " << n;
  }
}

}  // namespace
}  // namespace tlmlib
