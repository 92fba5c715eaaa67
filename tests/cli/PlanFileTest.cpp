// The plan files of `lanvo-cli configure` and its command line, without a network.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/cli/ConfigureCommand.h"
#include "tools/cli/ConfigureResult.h"
#include "source/src/site/PlanFile.h"

namespace lanvo::cli {
namespace {

// Feeds plan texts and option lists to their parsers and device outcomes to the two result
// formatters. Reading a plan gives rows and errors side by side: a bad line adds a message with
// its number, while the good lines around it still become rows. Most tests pass the text directly;
// the one about file kinds and sizes creates real files in a folder of its own. Messages are
// compared word for word, since they are what the user corrects a plan by.
TEST(PlanFile, ReadsTheFormsSpreadsheetsWrite) {
  struct Case {
    const char* what;
    std::string text;
  };
  // All forms describe the same single device. The separator may be a comma or a semicolon, column
  // names match in any case and with blanks around them, an unknown column is skipped, and the
  // last line may lack its line break, as in the byte-order mark case.
  const Case cases[] = {
      {"commas", "mac,ip,name\n00-1b-2c-00-00-01,10.0.0.5,Gate\n"},
      {"semicolons, CRLF", "mac;ip;name\r\n00-1b-2c-00-00-01;10.0.0.5;Gate\r\n"},
      {"byte-order mark", "\xEF\xBB\xBFmac,ip,name\n00-1b-2c-00-00-01,10.0.0.5,Gate"},
      {"columns in another order, header in capitals",
       "Name , IP,MAC\nGate,10.0.0.5,00:1B:2C:00:00:01\n"},
      {"quoted fields", "\"mac\",\"ip\",\"name\"\n\"00-1b-2c-00-00-01\",\"10.0.0.5\",\"Gate\"\n"},
      {"extra column and blank lines",
       "\nmac,location,ip,name\n\n00-1b-2c-00-00-01,hall,10.0.0.5,Gate\n\n"},
  };
  for (const Case& c : cases) {
    const PlanFile plan = readPlanText(c.text);
    // The first error is read only if there is one, as indexing an empty list is undefined.
    ASSERT_TRUE(plan.ok()) << c.what << ": " << (plan.errors.empty() ? "" : plan.errors[0]);
    ASSERT_EQ(plan.rows.size(), 1u) << c.what;
    EXPECT_EQ(plan.rows[0].mac.toString(), "00-1b-2c-00-00-01") << c.what;
    EXPECT_EQ(plan.rows[0].ip, IpAddress("10.0.0.5")) << c.what;
    EXPECT_EQ(plan.rows[0].name, std::wstring(L"Gate")) << c.what;
  }
}

TEST(PlanFile, QuotingKeepsSeparatorsQuotesAndLineBreaks) {
  const PlanFile plan = readPlanText(
      "mac,name\n"
      "00-1b-2c-00-00-01,\"Hall, east \"\"B\"\"\"\n"
      "00-1b-2c-00-00-02,\"two\nlines\"\n"
      "00-1b-2c-00-00-03,Caf\xC3\xA9\n"
      "00-1b-2c-00-00-04,\n");
  ASSERT_EQ(plan.errors.size(), 1u);
  EXPECT_EQ(plan.errors[0], "line 3: the name holds a control character");
  ASSERT_EQ(plan.rows.size(), 3u);
  EXPECT_EQ(plan.rows[0].name, std::wstring(L"Hall, east \"B\""));
  EXPECT_EQ(plan.rows[1].line, 5) << "lines are counted through the quoted line break";
  EXPECT_EQ(plan.rows[1].name, std::wstring(L"Caf\u00e9"));
  EXPECT_FALSE(plan.rows[2].name) << "an empty name keeps the device's name";
  // The plan has no ip column, so the address is unset, which differs from an address of zeros.
  EXPECT_FALSE(plan.rows[2].ip);
}

TEST(PlanFile, ReportsEveryBadLineByNumber) {
  const PlanFile plan = readPlanText(
      "mac;ip;name\n"
      "00-1b-2c-00-00-01;10.0.0.5;A\n"
      "00-1b-2c-00-00-zz;10.0.0.6;B\n"
      "00-1b-2c-00-00-03;10.0.0.300;C\n"
      "00-1b-2c-00-00-04;10.0.0.8\n"
      "00-1b-2c-00-00-01;10.0.0.9;D\n"
      "00-1b-2c-00-00-06;10.0.0.10;\xFF\xFE\n"
      "00-1b-2c-00-00-07;10.0.0.11;G\n");
  const std::vector<std::string> expected = {
      "line 3: '00-1b-2c-00-00-zz' is not a MAC address",
      "line 4: '10.0.0.300' is not an IPv4 address",
      "line 5: 2 fields where the header has 3",
      "line 6: 00-1b-2c-00-00-01 is already planned on line 2",
      "line 7: the name is not valid UTF-8",
  };
  EXPECT_EQ(plan.errors, expected);
  EXPECT_EQ(plan.rows.size(), 2u);
}

// In the third text "MAC" repeats "mac", because column names are compared without regard to case.
// An unclosed quote is reported on the line where its field began, not at the end of the text.
TEST(PlanFile, HeaderProblems) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "the plan file is empty: it needs a header line naming the columns mac, ip and name"},
      {"ip,name\n10.0.0.5,A\n", "line 1: the header has no 'mac' column"},
      {"mac,ip,MAC\n", "line 1: the column 'mac' is named twice"},
      {"mac,name\n00-1b-2c-00-00-01,\"open\n", "line 2: a quoted field is never closed"},
  };
  for (const auto& [text, error] : cases) {
    const PlanFile plan = readPlanText(text);
    ASSERT_FALSE(plan.errors.empty()) << text;
    // Only the first message is fixed; a broken header may lead to more.
    EXPECT_EQ(plan.errors[0], error) << text;
  }
  EXPECT_EQ(readPlanFile("/nonexistent/plan.csv").errors.at(0),
            "cannot read the plan file /nonexistent/plan.csv");
}

// What a file may not do to the run: block it (a FIFO nobody writes), never end (/dev/zero),
// fill memory, or drive the terminal through an error message that quotes it.
TEST(PlanFile, OnlyRegularFilesOfSensibleSizeAndNoControlsInMessages) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("lanvo-plan-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string fifo = (dir / "plan.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(readPlanFile(fifo).errors,
            std::vector<std::string>{"the plan file " + fifo + " is not a regular file"});
  // This device has no end, so it must be turned down by its kind before anything tries to read it
  // whole.
  EXPECT_EQ(readPlanFile("/dev/zero").errors,
            std::vector<std::string>{"the plan file /dev/zero is not a regular file"});
  const std::string big = (dir / "big.csv").string();
  {
    // The block closes the stream, so everything is on disk before the file is read back.
    std::ofstream out(big);
    out << "mac,ip\n";
    const std::string line = "00-1b-2c-00-00-01,10.0.0.5\n";
    // The count starts at 7, the bytes of the header line, and the loop stops at the first size
    // above the limit. The file is therefore too large by one line at most, and that close to the
    // bound it must be refused.
    for (std::size_t n = 7; n <= kMaxPlanFileBytes; n += line.size()) out << line;
  }
  EXPECT_EQ(readPlanFile(big).errors,
            std::vector<std::string>{"the plan file " + big + " is larger than 1 MiB"});

  const PlanFile plan = readPlanText(
      "mac,ip,name\n"
      "\x1b]0;owned\x07,10.0.0.5,A\n"
      "00-1b-2c-00-00-02,10.0.0.\xC2\x9B"
      "6,B\n"
      "00-1b-2c-00-00-03,,C\xC2\x9B"
      "1m\n");
  const std::vector<std::string> expected = {
      "line 2: '?]0;owned?' is not a MAC address",
      "line 3: '10.0.0.?6' is not an IPv4 address",
      "line 4: the name holds a control character",
  };
  EXPECT_EQ(plan.errors, expected);
  fs::remove_all(dir);
}

// An empty expected error means the line is accepted. Comparing the message exactly covers both
// outcomes with one check.
TEST(ConfigureArguments, AcceptedAndRefusedLines) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // A MAC address, --name or --plan is enough to say which device is meant. Fixed addresses need
  // --mask and exclude --dhcp. The repeated device is caught although one spelling has dashes and
  // the other colons, so the comparison is made on the parsed address.
  const Case cases[] = {
      {{"--start-ip", "10.0.0.10", "--mask=255.255.255.0", "--gateway", "10.0.0.1",
        "00-1b-2c-00-00-01"},
       ""},
      {{"--dhcp", "00-1b-2c-00-00-01"}, ""},
      {{"--name", "00-1b-2c-00-00-01=Gate"}, ""},
      {{"--plan", "p.csv", "--dry-run", "--format", "json"}, ""},
      {{}, "nothing to configure: give MAC addresses, --name MAC=NAME or --plan FILE"},
      {{"--dhcp", "--start-ip", "10.0.0.1", "00-1b-2c-00-00-01"},
       "--dhcp does not go with --start-ip, --mask, --gateway or --dns"},
      {{"--start-ip", "10.0.0.1", "00-1b-2c-00-00-01"},
       "--start-ip, --gateway and --dns need --mask"},
      {{"--mask", "255.0.255.0", "00-1b-2c-00-00-01"},
       "--mask: '255.0.255.0' is not a subnet mask"},
      {{"--name", "Gate"}, "--name needs MAC=NAME"},
      {{"--name", "00-1b-2c-00-00-01="},
       "--name 00-1b-2c-00-00-01: the name must be UTF-8 text and not empty"},
      {{"--name", "00-1b-2c-00-00-01=Gate\x1b[2J"},
       "--name 00-1b-2c-00-00-01: the name holds a control character"},
      {{"--name", "00-1b-2c-00-00-01=Gate\xC2\x9B"},
       "--name 00-1b-2c-00-00-01: the name holds a control character"},
      {{"00-1b-2c-00-00-01", "00:1b:2c:00:00:01", "--dhcp"}, "00-1b-2c-00-00-01 is given twice"},
      {{"--format", "xml", "--dhcp"}, "--format is table or json"},
      {{"--dhcp", "cam1"}, "'cam1' is not a MAC address"},
      {{"--verbose"}, "configure: unknown option --verbose"},
  };
  for (const Case& c : cases) {
    const ConfigureParse parsed = parseConfigureArguments(c.args);
    // The first argument is shown only if there is one; the case without arguments would otherwise
    // index an empty vector.
    EXPECT_EQ(parsed.error, c.error) << (c.args.empty() ? "(none)" : c.args[0]);
  }
  const ConfigureParse p =
      parseConfigureArguments({"--name", "00-1b-2c-00-00-02=Caf\xC3\xA9", "--dhcp", "--",
                               "00-1b-2c-00-00-09", "00-1b-2c-00-00-01"});
  ASSERT_TRUE(p.ok());
  // The device given with --name is kept in names and does not count among the plain MAC
  // addresses, so two remain here.
  ASSERT_EQ(p.arguments.macs.size(), 2u);
  EXPECT_EQ(p.arguments.macs[0].toString(), "00-1b-2c-00-00-09") << "kept in the order given";
  EXPECT_EQ(p.arguments.names.at(0).second, L"Caf\u00e9");
}

// A successful row reads "done" and a failed one carries its reason. An unknown address or name is
// a dash in the table, which keeps the columns readable, but an empty string in JSON, where a dash
// could be taken for a real value.
TEST(ConfigureResult, TableAndJson) {
  const std::vector<DeviceOutcome> rows = {
      {"00-1b-2c-00-00-01", "10.0.0.5", "10.0.0.50", "Gate \"1\"", true, ""},
      {"00-1b-2c-00-00-02", "10.0.0.6", "", "", false, "vanished from the scans"},
  };
  EXPECT_EQ(formatOutcomeTable(rows),
            "MAC                Old IP    New IP     Name      Result\n"
            "00-1b-2c-00-00-01  10.0.0.5  10.0.0.50  Gate \"1\"  done\n"
            "00-1b-2c-00-00-02  10.0.0.6  -          -         failed: vanished from the scans\n");
  EXPECT_EQ(formatOutcomeJson(rows),
            "[\n {\"mac\": \"00-1b-2c-00-00-01\", \"oldIp\": \"10.0.0.5\", \"newIp\": "
            "\"10.0.0.50\", \"name\": "
            "\"Gate \\\"1\\\"\", \"result\": \"done\", \"reason\": \"\"},\n"
            " {\"mac\": \"00-1b-2c-00-00-02\", \"oldIp\": \"10.0.0.6\", \"newIp\": \"\", \"name\": "
            "\"\", \"result\": "
            "\"failed\", \"reason\": \"vanished from the scans\"}\n]\n");
  // An empty run gives the same empty array as an empty scan.
  EXPECT_EQ(formatOutcomeJson({}), "[]\n");
}

}  // namespace
}  // namespace lanvo::cli
