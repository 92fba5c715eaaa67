// Argument parsing, output formats, reply verdicts, the version text and the all-or-nothing
// file write of lanvo-cli; nothing here touches a network.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "protocol/packet/ErrorCodes.h"
#include "source/src/devices/VersionText.h"
#include "tools/cli/AtomicFile.h"
#include "tools/cli/CliArguments.h"
#include "tools/cli/ConfigureCommand.h"
#include "tools/cli/Commands.h"
#include "tools/cli/ExitCode.h"
#include "tools/cli/ScanOutput.h"

namespace {

using namespace lanvo::cli;

// Exercises the building blocks of the command line tool by plain function calls: word lists go
// through the argument parsers, device rows through the table, CSV and JSON formatters, reply
// codes through the verdict, and bytes through the file writer. Most tests are tables of inputs
// and expected results walked by a loop, with the input added to the failure message. The
// formatter tests for layout share one pair of sample rows; the others build a row around a single
// awkward name. No test depends on another having run.
TEST(CliArguments, CommandsAndTheirArguments) {
  auto p = parseArguments(
      {"set-address", "00:1B:2C:3D:4E:5F", "192.168.0.20", "255.255.255.0", "192.168.0.1"});
  // A failed parse ends the test here, because the fields read below mean something only after a
  // successful one.
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_EQ(Command::SetAddress, p.arguments.command);
  // The address was typed with colons and capitals; the text form has dashes and lower case, so
  // this checks both the accepted spelling and the one the tool prints.
  EXPECT_EQ("00-1b-2c-3d-4e-5f", p.arguments.mac.toString());
  EXPECT_EQ("192.168.0.20", p.arguments.address.toString());
  EXPECT_EQ(0xFFFFFF00u, p.arguments.mask.toHostOrder());
  EXPECT_EQ("192.168.0.1", p.arguments.gateway.toString());

  p = parseArguments({"set-address", "00-1b-2c-3d-4e-5f", "10.0.0.5", "255.0.0.0"});
  ASSERT_TRUE(p.ok()) << p.error;
  // The gateway is the one optional argument of set-address. Left out, it has to be unset and not
  // some address that merely looks valid.
  EXPECT_FALSE(p.arguments.gateway.isSet());

  // Options may stand before or after the command word, and a value may be the next word
  // (--log-dir /tmp/l) or joined with '=' (--format=json).
  p = parseArguments(
      {"--log-dir", "/tmp/l", "scan", "--format=json", "--multicast", "--workstation"});
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_EQ(Command::Scan, p.arguments.command);
  EXPECT_EQ(ScanFormat::Json, p.arguments.format);
  EXPECT_TRUE(p.arguments.multicast);
  EXPECT_TRUE(p.arguments.workstation);
  EXPECT_EQ("/tmp/l", p.arguments.logDir);

  p = parseArguments({"snapshot", "02-4c-56-00-00-01", "out.jpg", "--timeout", "1500"});
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_EQ("out.jpg", p.arguments.file);
  EXPECT_EQ(1500, p.arguments.timeoutMs);

  p = parseArguments({"request", "http://u:pw@10.1.2.3:8080", "0x00241431", "0100ff"});
  ASSERT_TRUE(p.ok()) << p.error;
  // The command word is read as hexadecimal with or without 0x, as the refused-lines test also
  // passes a bare 12. The payload is pairs of hex digits: "0100ff" gives the three bytes 01 00 ff.
  EXPECT_EQ(0x00241431u, p.arguments.commandWord);
  EXPECT_EQ((std::vector<std::uint8_t>{0x01, 0x00, 0xFF}), p.arguments.payload);
  // The line has no --timeout, so the default must stand; the 1500 of the parse before must not
  // linger in p.
  EXPECT_EQ(kDefaultTimeoutMs, p.arguments.timeoutMs);

  // --interface goes with the scan and every command by MAC address.
  for (const auto& line : std::vector<std::vector<std::string>>{
           {"scan", "--interface", "eth1"},
           {"blink", "00-1b-2c-3d-4e-5f", "--interface=eth1"},
           {"--interface", "eth1", "set-address", "00-1b-2c-3d-4e-5f", "10.0.0.5", "255.0.0.0"},
           {"dhcp", "00-1b-2c-3d-4e-5f", "--interface", "eth1"},
           {"snapshot", "00-1b-2c-3d-4e-5f", "f.jpg", "--interface", "eth1"}}) {
    p = parseArguments(line);
    // The message names the first word of the line, which is "--interface" itself for the line
    // that puts the option before its command.
    ASSERT_TRUE(p.ok()) << line[0] << ": " << p.error;
    EXPECT_EQ("eth1", p.arguments.interface) << line[0];
  }
  // An empty name stands for no link chosen, so an explicit empty value cannot mean anything else;
  // the next test has it refused.
  EXPECT_EQ("", parseArguments({"scan"}).arguments.interface);

  // Help wins over the named command, even though blink lacks its MAC address here and would
  // otherwise be turned down for missing arguments.
  EXPECT_EQ(Command::Help, parseArguments({"blink", "--help"}).arguments.command);
  EXPECT_EQ(Command::Version, parseArguments({"--version"}).arguments.command);
  // After "--" a text that looks like an option is a file name.
  p = parseArguments({"snapshot", "02-4c-56-00-00-01", "--", "--odd.jpg"});
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_EQ("--odd.jpg", p.arguments.file);
}

// A refused line must both fail and say why. Only a telling part of each message is compared, so
// the wording around it can change without touching the table.
TEST(CliArguments, RefusedLinesSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* words;  // part of the message
  };
  const Case cases[] = {
      {{}, "no command"},
      {{"frobnicate"}, "unknown command"},
      {{"scan", "--colour"}, "unknown option"},
      {{"blink"}, "missing arguments"},
      {{"blink", "00-1b-2c-3d-4e-5f", "extra"}, "unexpected argument"},
      {{"blink", "00-1b-2c"}, "not a MAC address"},
      {{"blink", "00-1b-2c-3d-4e-5f0"}, "not a MAC address"},
      {{"blink", "001-1b-2c-3d-4e-5f"}, "not a MAC address"},
      {{"blink", "00-1b:2c-3d-4e-5f"}, "not a MAC address"},
      {{"dhcp", "00-00-00-00-00-00"}, "not a MAC address"},
      {{"dhcp", "0g-1b-2c-3d-4e-5f"}, "not a MAC address"},
      {{"set-address", "00-1b-2c-3d-4e-5f", "192.168.0.300", "255.255.255.0"},
       "not an IPv4 address"},
      {{"set-address", "00-1b-2c-3d-4e-5f", "0.0.0.0", "255.255.255.0"}, "not an IPv4 address"},
      {{"set-address", "00-1b-2c-3d-4e-5f", "10.1", "255.255.255.0"}, "not an IPv4 address"},
      {{"set-address", "00-1b-2c-3d-4e-5f", "cam1", "255.255.255.0"}, "not an IPv4 address"},
      {{"set-address", "00-1b-2c-3d-4e-5f", "10.0.0.5", "255.0.255.0"}, "not a subnet mask"},
      {{"set-address", "00-1b-2c-3d-4e-5f", "10.0.0.5", "0.0.0.0"}, "not a subnet mask"},
      {{"set-address", "00-1b-2c-3d-4e-5f", "10.0.0.5", "255.0.0.0", "10.0.0.256"}, "gateway"},
      {{"request", "http://10.1.2.3", "0x1234567890"}, "not a command word"},
      {{"request", "http://10.1.2.3", "12", "abc"}, "not hexadecimal"},
      {{"request", "http://10.1.2.3", "12", "zz"}, "not hexadecimal"},
      {{"snapshot", "00-1b-2c-3d-4e-5f", "f.jpg", "--timeout", "0"}, "--timeout"},
      {{"snapshot", "00-1b-2c-3d-4e-5f", "f.jpg", "--timeout", "5s"}, "--timeout"},
      {{"snapshot", "00-1b-2c-3d-4e-5f", "f.jpg", "--timeout"}, "needs a value"},
      {{"scan", "--format", "xml"}, "--format must be"},
      {{"blink", "00-1b-2c-3d-4e-5f", "--format", "csv"}, "belong to scan"},
      {{"scan", "--timeout", "100"}, "belongs to snapshot"},
      {{"scan", "--multicast=yes"}, "takes no value"},
      {{"--log-dir=", "scan"}, "needs a directory"},
      {{"scan", "--interface="}, "needs the name of a network link"},
      {{"request", "http://10.1.2.3", "12", "--interface", "eth0"}, "--interface belongs to scan"},
  };
  for (const Case& c : cases) {
    const auto p = parseArguments(c.args);
    // The words are joined again only to show the refused line in a failure message.
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_FALSE(p.ok()) << line;
    EXPECT_NE(std::string::npos, p.error.find(c.words)) << line << "-> " << p.error;
  }
}

// The help is searched as text. The positions found also fix the order of its sections: the
// command list, then the global options, with the exit statuses after the options of configure.
TEST(CliArguments, HelpNamesEveryCommandAndTheExitStatuses) {
  const std::string help = usageText();
  for (const char* word : {"scan", "blink", "set-address", "dhcp", "snapshot", "request",
                           "--log-dir", "--workstation", "Exit status"})
    EXPECT_NE(std::string::npos, help.find(word)) << word;
  // configure stands among the commands with its options, not after the exit statuses.
  const std::size_t commands = help.find("Commands:"), exits = help.find("Exit status:");
  // The line break and the two blanks before the word match its entry in the command list, not a
  // mention of configure inside a sentence.
  const std::size_t configure = help.find("\n  configure ");
  ASSERT_NE(configure, std::string::npos);
  EXPECT_LT(commands, configure);
  EXPECT_LT(configure, help.find("Global options:"));
  for (const char* option :
       {"--user NAME", "--password-file FILE", "--start-ip", "--dry-run", "LANVO_PASSWORD"}) {
    const std::size_t at = help.find(option);
    // A missing option gives npos, the largest value of its type, so this one comparison fails for
    // an option that is absent as well as for one that stands too late.
    EXPECT_LT(at, exits) << option;
  }
}

// Login options are tied to the commands that log in. Both parsers, the general one for request
// and the separate one for configure, must fill the same login fields, and other commands must
// refuse the options with a message naming where they belong.
TEST(CliArguments, LoginOptionsBelongToTheCommandsThatLogIn) {
  const ParseResult request = parseArguments({"request", "http://10.0.0.5", "0x002F1030", "--user",
                                              "installer", "--password-file=/tmp/pw"});
  ASSERT_TRUE(request.ok()) << request.error;
  EXPECT_EQ(request.arguments.login.user, "installer");
  EXPECT_EQ(request.arguments.login.passwordFile, "/tmp/pw");
  // Here the whole message is compared, since it has to list the three options and both commands
  // that take them.
  EXPECT_EQ(parseArguments({"blink", "00-1b-2c-3d-4e-5f", "--user", "x"}).error,
            "blink: --user, --password-file and --allow-plain-login belong to request and "
            "configure");
  EXPECT_EQ(parseArguments({"scan", "--allow-plain-login"}).error,
            "scan: --user, --password-file and --allow-plain-login belong to request and "
            "configure");
  EXPECT_TRUE(
      parseArguments({"request", "h", "1", "--allow-plain-login"}).arguments.login.allowPlainLogin);
  // Without the switch the value is false, so a plain login happens only when the user asks for
  // it.
  EXPECT_FALSE(parseArguments({"request", "h", "1"}).arguments.login.allowPlainLogin);
  // A switch given a value is refused instead of interpreted, whatever the value says.
  EXPECT_EQ(parseArguments({"request", "h", "1", "--allow-plain-login=yes"}).error,
            "--allow-plain-login takes no value");
  EXPECT_EQ(parseArguments({"request", "h", "1", "--user="}).error, "--user needs a user name");
  // The MAC address comes last, right behind an option with a value: --password-file has to take
  // exactly one word and leave the next one as the device.
  const ConfigureParse configure = parseConfigureArguments(
      {"--dhcp", "--user", "installer", "--password-file", "/tmp/pw", "00-1b-2c-3d-4e-5f"});
  ASSERT_TRUE(configure.ok()) << configure.error;
  EXPECT_EQ(configure.arguments.login.user, "installer");
  EXPECT_EQ(configure.arguments.login.passwordFile, "/tmp/pw");
  EXPECT_FALSE(configure.arguments.login.allowPlainLogin);
  EXPECT_TRUE(parseConfigureArguments({"--dhcp", "--allow-plain-login", "00-1b-2c-3d-4e-5f"})
                  .arguments.login.allowPlainLogin);
}

// A password in the URL still works, but every user can read it in the process list: the
// command says so and points to the file.
TEST(CliArguments, APasswordInTheUrlIsWarnedAbout) {
  const struct {
    const char* url;
    bool warned;
  } cases[] = {
      {"http://u:pw@10.1.2.3:8080", true},
      {"zebp://admin:x@10.0.0.5", true},
      {"u:p@10.0.0.5", true},
      {"http://u@10.1.2.3", false},
      {"http://10.1.2.3", false},
      {"10.0.0.5:1756", false},
  };
  for (const auto& c : cases) {
    const ParseResult p = parseArguments({"request", c.url, "0x00241431"});
    // The warning must not turn the line into an error: the command still runs.
    ASSERT_TRUE(p.ok()) << p.error;
    // Comparing the whole list proves exactly one warning where one is due and none elsewhere.
    EXPECT_EQ(p.warnings,
              c.warned ? std::vector<std::string>{kUrlPasswordWarning} : std::vector<std::string>{})
        << c.url;
  }
  EXPECT_NE(std::string(kUrlPasswordWarning).find("--password-file"), std::string::npos);
  // The first case above uses "pw" as its password; the warning must not repeat such a secret on
  // the screen.
  EXPECT_EQ(std::string(kUrlPasswordWarning).find("pw"), std::string::npos);
}

// Traced for 0x05635432: the low half 5432 gives "54.32", bits 19 to 16 are 3 and bits 31 to 24
// are 05, together "305". When bits 19 to 16 are zero, as in 0x05605432, the extra digit is
// dropped and "05" remains. Bits 23 to 20, 6 in both, do not show.
TEST(VersionText, ThirdNumberTakesBits31To24WithBits19To16Above) {
  EXPECT_EQ("54.32.05", lanvo::formatVersion(0x05605432));
  EXPECT_EQ("54.32.305", lanvo::formatVersion(0x05635432));
  EXPECT_EQ("00.00.00", lanvo::formatVersion(0));
  EXPECT_EQ("ff.ff.fff", lanvo::formatVersion(0xFFFFFFFF));
}

// Gives the layout tests two rows that hold the hard inputs: a comma and quotes, a letter of two
// bytes, an escape character, a port of 0, and addresses and numbers of different lengths. Row b
// leaves mask and gateway alone, so the JSON test also sees their default, 0.0.0.0. Changing a
// value here changes the expected text of three tests.
std::vector<DeviceRow> sampleRows() {
  DeviceRow a{
      "Cam, \"front\"", "Dome", "10.0.0.5", "02-4c-56-00-00-01", "54.32.05", 80, 443, 1756, 2};
  DeviceRow b{"Kamera Süd", "Box\x1b[31m", "10.0.0.123", "02-4c-56-00-00-02", "01.23.06", 8080, 0,
              1756,         4096};
  a.mask = "255.255.0.0";
  a.gateway = "10.0.0.254";
  b.dhcp = true;
  return {a, b};
}

// Column widths count characters, not bytes: "Kamera Süd" is 10 characters in 11 bytes and gets
// two blanks of padding to match the 12 of the first name, then the gap of two. Texts stand to the
// left and numbers to the right. The escape character turns into '?', which leaves "[31m" as
// ordinary text.
TEST(ScanOutput, TableAlignsColumnsAndNeutralisesControlCharacters) {
  const std::string t = formatTable(sampleRows());
  EXPECT_EQ(
      "Name          Type      Current IP  MAC                Version   HTTP  HTTPS  ZEB+  Class\n"
      "Cam, \"front\"  Dome      10.0.0.5    02-4c-56-00-00-01  54.32.05    80    443  1756      "
      "2\n"
      "Kamera Süd    Box?[31m  10.0.0.123  02-4c-56-00-00-02  01.23.06  8080      0  1756   4096\n",
      t);
  EXPECT_EQ(std::string::npos, t.find('\x1b'));
}

// Only the field with a comma and quotes is put in quotes, with its inner quotes doubled. Lines
// end in CR LF, and control characters are replaced as in the table.
TEST(ScanOutput, CsvQuotesWhatNeedsQuoting) {
  EXPECT_EQ(
      "name,type,currentIp,mac,version,httpPort,httpsPort,zebPort,deviceClass\r\n"
      "\"Cam, \"\"front\"\"\",Dome,10.0.0.5,02-4c-56-00-00-01,54.32.05,80,443,1756,2\r\n"
      "Kamera Süd,Box?[31m,10.0.0.123,02-4c-56-00-00-02,01.23.06,8080,0,1756,4096\r\n",
      formatCsv(sampleRows()));
  // Without devices the header still comes out, so a reader of the file finds its columns.
  EXPECT_EQ("name,type,currentIp,mac,version,httpPort,httpsPort,zebPort,deviceClass\r\n",
            formatCsv({}));
}

// C0, DEL and C1 controls (the 8-bit CSI U+009B drives many terminals as ESC [ does) are
// replaced in every form a person reads; JSON escapes them instead, losing nothing.
TEST(ScanOutput, NoFormLetsADeviceDriveTheTerminal) {
  // A control character of two bytes, such as C2 9B for U+009B, becomes one '?', while a lone 9B
  // is invalid UTF-8 and becomes U+FFFD. Some literals are split because a \x escape takes all the
  // hex digits that follow: "\x9B2J" in one piece would swallow the 2.
  const std::pair<std::string, std::string> cases[] = {
      {"a\x1b[2Jb", "a?[2Jb"},
      {"a\x7f", "a?"},
      {"\xC2\x9B"
       "2J",
       "?2J"},
      {"\xC2\x85x", "?x"},
      {"\r\n\t", "???"},
      {"Caf\xC3\xA9\xC2\xA0", "Caf\xC3\xA9\xC2\xA0"},  // é and NBSP stay
      {"\x9b"
       "2J",
       "\xEF\xBF\xBD"
       "2J"},  // a stray byte is no character at all
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(printable(name), shown);
    DeviceRow row{name, "Dome", "10.0.0.5", "02-4c-56-00-00-01", "54.32.05", 80, 0, 1756, 2};
    // The line break before and the type after pin the match to the name cell of the data row, so
    // the text cannot be found elsewhere in the output.
    EXPECT_NE(formatCsv({row}).find("\r\n" + csvField(shown) + ",Dome"), std::string::npos)
        << shown;
    EXPECT_NE(formatTable({row}).find(shown), std::string::npos) << shown;
  }
  EXPECT_EQ(jsonString("a\x7f\xC2\x9B"
                       "b"),
            "\"a\\u007f\\u009bb\"");
}

// A cell that a spreadsheet would run gets a leading "'"; every other byte stays.
TEST(ScanOutput, CsvCellsThatASpreadsheetWouldRunBecomeText) {
  // The first character decides: '=', '+', '-' or '@' calls for the apostrophe, while the same
  // sign further in, or behind a blank, does not. In the HYPERLINK case the apostrophe stands
  // inside the quotes, so a reader that strips the quoting still finds it first.
  const std::pair<std::string, std::string> cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"+1+1", "'+1+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
      {"a=b", "a=b"},
      {" =1", " =1"},
      {"Cam-1", "Cam-1"},
      {"", ""},
  };
  for (const auto& [cell, written] : cases) {
    EXPECT_EQ(csvField(cell), written) << cell;
    DeviceRow row{cell, "Dome", "10.0.0.5", "02-4c-56-00-00-01", "54.32.05", 80, 0, 1756, 2};
    // The commas after the cell and after the type make a missing or surplus quote visible. For
    // the empty name the row simply starts with a comma.
    EXPECT_NE(formatCsv({row}).find("\r\n" + written + ",Dome,"), std::string::npos) << cell;
    // The table and JSON show the name as it is: no spreadsheet reads them.
    EXPECT_NE(formatJson({row}).find(jsonString(cell)), std::string::npos) << cell;
  }
}

// Bidirectional overrides and zero-width characters would reorder or shift the columns on a
// terminal; the table shows them as '?', while CSV and JSON keep the name's bytes.
TEST(ScanOutput, InvisibleFormatCharactersCannotShiftTheTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"Cam\u202E1", "Cam?1"},
      {"\u2066x\u2069", "?x?"},
      {"a\u200Bb", "a?b"},
      {"a\u200D\u200C", "a??"},
      {"\u200E\u200F", "??"},
      {"\uFEFFx", "?x"},
      {"\u061C\u180E\u2060\u2064", "????"},
      {"Caf\u00E9 \u2013 1", "Caf\u00E9 \u2013 1"},
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(printable(name), shown) << shown;
    DeviceRow row{name, "Dome", "10.0.0.5", "02-4c-56-00-00-01", "54.32.05", 80, 0, 1756, 2};
    const std::string table = formatTable({row});
    // Two blanks are the narrowest gap between columns; names shorter than the heading get more
    // padding and still match.
    EXPECT_NE(table.find("\n" + shown + "  "), std::string::npos) << table;
    EXPECT_NE(formatCsv({row}).find("\r\n" + name + ",Dome,"), std::string::npos) << shown;
    EXPECT_NE(formatJson({row}).find("\"" + name + "\""), std::string::npos) << shown;
  }
  // Two names of the same visible length line up: the columns after them start together.
  const std::string table =
      formatTable({{"ab\u202E\u200B", "Dome", "10.0.0.5", "02-4c-56-00-00-01", "1", 80, 0, 1, 2},
                   {"abcd", "Box", "10.0.0.6", "02-4c-56-00-00-02", "1", 80, 0, 1, 2}});
  // Before replacement the first name holds 8 bytes and the second 4. Padding by the original
  // bytes would push the second column apart.
  EXPECT_NE(table.find("\nab??  Dome"), std::string::npos) << table;
  EXPECT_NE(table.find("\nabcd  Box "), std::string::npos) << table;
}

TEST(ScanOutput, JsonIsAnArrayOfObjectsWithEscapedTexts) {
  EXPECT_EQ(
      "[\n"
      "  {\"name\": \"Cam, \\\"front\\\"\", \"type\": \"Dome\", \"currentIp\": \"10.0.0.5\", "
      "\"mac\": "
      "\"02-4c-56-00-00-01\", \"version\": \"54.32.05\", \"httpPort\": 80, \"httpsPort\": 443, "
      "\"zebPort\": 1756, "
      "\"deviceClass\": 2, \"mask\": \"255.255.0.0\", \"gateway\": \"10.0.0.254\", \"dhcp\": "
      "false},\n"
      "  {\"name\": \"Kamera Süd\", \"type\": \"Box\\u001b[31m\", \"currentIp\": \"10.0.0.123\", "
      "\"mac\": "
      "\"02-4c-56-00-00-02\", \"version\": \"01.23.06\", \"httpPort\": 8080, \"httpsPort\": 0, "
      "\"zebPort\": 1756, "
      "\"deviceClass\": 4096, \"mask\": \"0.0.0.0\", \"gateway\": \"0.0.0.0\", \"dhcp\": true}\n"
      "]\n",
      formatJson(sampleRows()));
  // No devices still give a valid document, so a script needs no special case.
  EXPECT_EQ("[]\n", formatJson({}));
}

// Follows one scan entry into the row the formatters print: wide text becomes UTF-8, the addresses
// take their usual text forms, the version goes through the same rule as in the VersionText test,
// and the numbers are carried over.
TEST(ScanOutput, RowFromEntryUsesTheSharedTexts) {
  lanvo::DeviceEntry e;
  e.name = L"Caméra";
  e.type = L"Dome";
  e.currentIp = lanvo::IpAddress("10.1.2.3");
  e.mac = lanvo::MacAddress::fromText("00:1B:2C:3D:4E:5F");
  e.version = 0x05635432;
  e.httpPort = 8080;
  e.deviceClass = 4096;
  const DeviceRow r = rowFromEntry(e);
  EXPECT_EQ("Caméra", r.name);
  EXPECT_EQ("10.1.2.3", r.currentIp);
  EXPECT_EQ("00-1b-2c-3d-4e-5f", r.mac);
  EXPECT_EQ("54.32.305", r.version);
  EXPECT_EQ(8080, r.httpPort);
  EXPECT_EQ(4096, r.deviceClass);
}

// The settings a script compares before it configures: read as the configuration run reads
// them, so "already there" means the run would find nothing to wait for.
TEST(ScanOutput, NetworkSettingsComeFromTheDescription) {
  struct Case {
    const char* xml;
    const char* mask;
    const char* gateway;
    bool dhcp;
  };
  const Case cases[] = {
      {"<device><unitSubnetMask>255.255.255.0</unitSubnetMask><unitGatewayIp>192.168.1.1"
       "</unitGatewayIp><dhcp>0</dhcp></device>",
       "255.255.255.0", "192.168.1.1", false},
      // The description made from a binary answer alone: no dhcp element.
      {"<device><physAddress>02-4c-56-00-00-01</physAddress><unitIPAddress>10.0.0.5"
       "</unitIPAddress><unitSubnetMask>255.0.0.0</unitSubnetMask><unitGatewayIp>0.0.0.0"
       "</unitGatewayIp></device>",
       "255.0.0.0", "0.0.0.0", false},
      {"<device><dhcp>1</dhcp></device>", "0.0.0.0", "0.0.0.0", true},
      {"<device><dhcp> 2x</dhcp></device>", "0.0.0.0", "0.0.0.0", true},
      {"<device><dhcp>-1</dhcp><unitSubnetMask>nonsense</unitSubnetMask></device>", "0.0.0.0",
       "0.0.0.0", false},
      {"<device><dhcp>on</dhcp></device>", "0.0.0.0", "0.0.0.0", false},
  };
  for (const Case& c : cases) {
    // A fresh row for each case, so that a value left by the case before cannot pass for the one
    // expected.
    DeviceRow row;
    addNetworkSettings(row, lanvo::DeviceDetails::fromXml(c.xml));
    EXPECT_EQ(c.mask, row.mask) << c.xml;
    EXPECT_EQ(c.gateway, row.gateway) << c.xml;
    EXPECT_EQ(c.dhcp, row.dhcp) << c.xml;
  }
}

// Sorts reply codes into the exit statuses a script acts on: success, no answer, refused by the
// device, and a failure on this side. Codes such as 0x40 that have no message of their own are
// shown in hexadecimal. The 700 and the "x" handed to the verdict must turn up in the message as
// the time limit and the name of the command.
TEST(ReplyVerdict, CodesMapToExitStatuses) {
  struct Case {
    int code;
    int exit;
    const char* words;
  };
  const Case cases[] = {
      {0, ExitOk, ""},
      {zebplus::ResponseTimeout, ExitNoAnswer, "did not answer the x within 700 ms"},
      {zebplus::InvalidAddress, ExitNoAnswer, "could not be reached"},
      {zebplus::ConnectionError, ExitNoAnswer, "could not be reached"},
      {zebplus::ConnectionReset, ExitNoAnswer, "connection was closed"},
      {0x40, ExitRefused, "refused the x (error 0x40)"},
      {0xFF, ExitRefused, "refused"},
      {zebplus::BadParameter, ExitLocal, "protocol library"},
      {zebplus::NotSent, ExitLocal, "no network link is up to send the command on"},
  };
  for (const Case& c : cases) {
    Reply r;
    r.errorCode = c.code;
    const ReplyVerdict v = judgeReply(r, 700, "x");
    EXPECT_EQ(c.exit, v.exitCode) << c.code;
    // The empty text of the success case is found in any string, so that case checks only the exit
    // status.
    EXPECT_NE(std::string::npos, v.message.find(c.words)) << c.code << ": " << v.message;
  }
  // Every byte gives two lower-case digits with its leading zero, the same form the request
  // command accepts as payload.
  EXPECT_EQ("00ff10", hexText({0x00, 0xFF, 0x10}));
}

// Covers a write that succeeds and two that fail at different points: before a temporary file can
// be created, and at the final rename.
TEST(AtomicFile, WritesAllOrLeavesTheTargetAlone) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("lanvo-cli-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string target = (dir / "snap.jpg").string();
  std::string error;
  ASSERT_TRUE(writeFileAtomically(target, {0xFF, 0xD8, 0x01}, error)) << error;
  // Binary mode, and a stream opened only after the call returned: the bytes must already be
  // complete under the final name.
  std::ifstream in(target, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(std::string("\xFF\xD8\x01", 3), content);

  // A folder that does not exist: nothing is written, the reason is told.
  EXPECT_FALSE(writeFileAtomically((dir / "missing" / "x.jpg").string(), {1}, error));
  // The reason has to name the path, so the user can tell which folder is absent.
  EXPECT_NE(std::string::npos, error.find("missing"));
  // The target is a folder: the rename fails and no temporary file stays behind.
  fs::create_directories(dir / "busy");
  // A plain file cannot be renamed over a folder, which makes the very last step fail, after the
  // data has been written.
  EXPECT_FALSE(writeFileAtomically((dir / "busy").string(), {1}, error));
  // Counting the entries shows a leftover temporary file without knowing what it would be called.
  int files = 0;
  for ([[maybe_unused]] auto& f : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(2, files);  // snap.jpg and busy
  fs::remove_all(dir);
}

}  // namespace
