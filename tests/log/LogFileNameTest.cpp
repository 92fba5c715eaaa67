#include "protocol/log/LogFileName.h"

#include <gtest/gtest.h>

namespace zebplus::detail {
namespace {

struct NameCase {
  const char* label;
  const char* host;
  std::uint32_t ipv4;
  std::uint16_t port;
  bool serverSide;
  const char* dayFolder;
  const char* expected;
};

class LogFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(LogFileNameTest, PathFollowsAddressPortAndDay) {
  const NameCase& c = GetParam();
  ConnectionLog log;
  log.host = c.host;
  log.ipv4 = c.ipv4;
  log.port = c.port;
  log.serverSide = c.serverSide;
  EXPECT_EQ(logFilePath("D", c.dayFolder, log), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFileNameTest,
    ::testing::Values(
        // The usual ports get no suffix, any other client port does.
        NameCase{"Port80", "10.1.2.3", 0x0A010203, 80, false, "", "D/10.1.2.3.log"},
        NameCase{"Port443", "10.1.2.3", 0x0A010203, 443, false, "", "D/10.1.2.3.log"},
        NameCase{"Port1756", "10.1.2.3", 0x0A010203, 1756, false, "", "D/10.1.2.3.log"},
        NameCase{"Port8080", "10.1.2.3", 0x0A010203, 8080, false, "", "D/10.1.2.3_8080.log"},
        // Server-side sessions never carry the port.
        NameCase{"ServerSide", "10.1.2.3", 0x0A010203, 50123, true, "", "D/10.1.2.3.log"},
        NameCase{"DayFolder", "10.1.2.3", 0x0A010203, 80, false, "2026-12-14/",
                 "D/2026-12-14/10.1.2.3.log"},
        // The address wins over the host text once it is known.
        NameCase{"AddressWins", "my-cam.local", 0xC0A8010A, 80, false, "", "D/192.168.1.10.log"},
        NameCase{"HostName", "my-cam.local", 0, 80, false, "", "D/my_cam_local.log"},
        NameCase{"Ipv6Text", "fe80::1", 0, 1756, false, "", "D/fe80__1.log"},
        // No host text can climb out of the log folder.
        NameCase{"PathEscape", "../../etc/passwd", 0, 80, false, "", "D/______etc_passwd.log"},
        NameCase{"NoCredentials", "zebp://admin:secret@cam1", 0, 1756, false, "", "D/cam1.log"},
        NameCase{"NonAscii", "a\xc3\xa9z", 0, 81, false, "", "D/a__z_81.log"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(LogFileName, HostTextIsCutTo63Characters) {
  ConnectionLog log;
  log.host = std::string(100, 'h');
  EXPECT_EQ(logNamePart(log), std::string(63, 'h'));
}

}  // namespace
}  // namespace zebplus::detail
