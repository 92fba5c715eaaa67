#include "source/src/localnet/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/Clock.h"
#include "tests/localnet/FakePrograms.h"

namespace lanvo {
namespace {

class ChildProcessTest : public test::FakePrograms {};

TEST_F(ChildProcessTest, ArgumentsArriveUnchanged) {
  ChildProcess p;
  // A shell on the way would expand the last two, and careless quoting would split or lose the
  // others.
  std::vector<std::string> args = {"a b", "say \"hi\"", "", "x\\y", "$(touch /tmp/lanvo-never)",
                                   "*"};
  ASSERT_TRUE(p.start(netsh(), args, ""));
  EXPECT_NE(p.processId(), 0);
  ASSERT_TRUE(p.wait(10000));
  ChildProcess::Status s = p.status();
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(netshArgs(), args);
  p.close();
  EXPECT_EQ(p.processId(), 0);
  EXPECT_EQ(p.status().exitCode, ChildProcess::kExitUnknown);
}

TEST_F(ChildProcessTest, ExitCodeAndWorkingDirectory) {
  ChildProcess p;
  ASSERT_TRUE(p.start("sh", {"-c", "pwd > pwd.txt; exit 7"}, dir()));
  // A limit of 0 waits for the end instead of returning at once: the exit code is there right
  // afterwards.
  EXPECT_TRUE(p.wait(0));
  EXPECT_EQ(p.status().exitCode, 7);
  std::ifstream in(dir() + "/pwd.txt");
  std::string pwd;
  std::getline(in, pwd);
  EXPECT_EQ(pwd, dir());
}

TEST_F(ChildProcessTest, LimitsAndFailuresStartNothing) {
  ChildProcess p;
  EXPECT_FALSE(p.start(std::string(259, 'a'), {}, ""));
  EXPECT_FALSE(p.start("/no/such/program", {}, ""));
  EXPECT_EQ(p.processId(), 0);
  EXPECT_FALSE(p.kill());
  // "prog" plus 4 quotes/spaces per argument: exactly 4094 passes the check, 4095 does not.
  const std::string program = netsh();
  // With a program path of 20 characters, base is 25, and an argument of kMaxCommandLine - 25
  // characters fills the line exactly.
  std::size_t base = program.size() + 2 + 3;  // "program" and ` ""` around the argument
  EXPECT_TRUE(p.start(program, {std::string(ChildProcess::kMaxCommandLine - base, 'x')}, ""));
  p.wait(10000);
  p.close();
  EXPECT_FALSE(p.start(program, {std::string(ChildProcess::kMaxCommandLine - base + 1, 'x')}, ""));
  EXPECT_EQ(ChildProcess::commandLine("net sh", {"a b", ""}), "\"net sh\" \"a b\" \"\"");
}

std::atomic<std::uint64_t> g_fakeNow{0};
std::uint64_t fakeClock() { return g_fakeNow += 250; }  // every reading moves on a quarter second

TEST_F(ChildProcessTest, HangingProgramIsKilledAfterTheTimeout) {
  write("hang", "");
  platform::clock::setSource(fakeClock);
  ChildProcess p;
  ASSERT_TRUE(p.start(netsh(), {}, ""));
  // At 250 ms a reading, 120 readings use up the 30000 ms. A wait that times out leaves the
  // program running; ending it is up to the caller.
  EXPECT_FALSE(p.wait(30000));  // about 60 polls of 10 ms, not 30 s
  // The real clock must be back before the next wait, whose 10000 ms would otherwise be gone after
  // 40 readings.
  platform::clock::setSource(nullptr);
  EXPECT_TRUE(p.status().running);
  EXPECT_TRUE(p.kill());
  EXPECT_TRUE(p.wait(10000));
  // A program ended by a signal reports 128 plus the signal number, here 137 for SIGKILL.
  EXPECT_EQ(p.status().exitCode, 128 + 9);
  EXPECT_FALSE(p.kill());
}

}  // namespace
}  // namespace lanvo
