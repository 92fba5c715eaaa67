// What the details area derives from a device row: the web page address and the size at which
// a snapshot is shown.
#include <gtest/gtest.h>

#include "source/src/devices/DeviceWebAddress.h"
#include "source/src/devices/SnapshotFit.h"

using lanvo::IpAddress;

namespace {

TEST(DetailsTextTest, WebAddressNamesThePortOnlyWhenItIsNot80) {
  const struct {
    const char* address;
    std::uint16_t port;
    const char* url;
  } cases[] = {
      {"10.1.2.3", 80, "http://10.1.2.3"},  {"10.1.2.3", 8080, "http://10.1.2.3:8080"},
      {"10.1.2.3", 0, "http://10.1.2.3:0"}, {"192.168.0.30", 443, "http://192.168.0.30:443"},
      {"", 80, "http://0.0.0.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lanvo::deviceWebAddress(IpAddress(c.address), c.port), c.url)
        << c.address << ":" << c.port;
}

TEST(DetailsTextTest, SnapshotFitsHeightFirstThenWidth) {
  const struct {
    int width, height;
    lanvo::SnapshotSize shown;
  } cases[] = {
      {640, 480, {165, 123, true}},                                 // 180 x 135, then 165 x 123.75
      {320, 240, {165, 123, true}}, {160, 120, {160, 120, false}},  // zebsim's picture
      {100, 80, {100, 80, false}},  {165, 135, {165, 135, false}},  // exactly the box
      {166, 135, {165, 134, true}},                                 // 135 x 165 / 166 = 134.2
      {165, 136, {163, 135, true}},                                 // 165 x 135 / 136 = 163.8
      {100, 1000, {13, 135, true}},                                 // 13.5 truncated
      {2000, 10, {165, 1, true}},  // a line: 0.825 high, but never below one pixel
      {0, 0, {0, 0, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lanvo::fitSnapshot(c.width, c.height), c.shown) << c.width << " x " << c.height;
  }
}

}  // namespace
