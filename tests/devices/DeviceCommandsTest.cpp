// The bytes of the snapshot request and Blink LED, and the image read from a snapshot reply,
// including replies that are short, cut off or hold something other than a picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/packet/ZebOutputStream.h"
#include "source/src/devices/DeviceCommands.h"

namespace {

// Copies the stream's payload, from its first byte up to its size, into a vector that can be
// compared.
std::vector<std::uint8_t> bytesOf(const zebplus::ZebOutputStream& stream) {
  const unsigned char* p = stream.getPayload();
  return {p, p + stream.size()};
}

// The command numbers are checked apart from the payload, which does not contain them. Comparing
// raw bytes catches a changed byte order as well as a changed value.
TEST(DeviceCommandsTest, RequestsCarryTheirWordsAndValues) {
  EXPECT_EQ(lanvo::kSnapshotCommand, 0x099E0C30u);
  zebplus::ZebOutputStream snapshot;
  lanvo::writeSnapshotRequest(snapshot);
  EXPECT_EQ(bytesOf(snapshot), (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00}));

  EXPECT_EQ(lanvo::kBlinkLedCommand, 0);
  zebplus::ZebOutputStream blink;
  lanvo::writeBlinkLed(blink);
  EXPECT_EQ(bytesOf(blink), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x0A}));
}

// The image starts at offset 12 and counts only if FF D8 stands there. The last case has FF D8 at
// offset 0 and zeros at 12 and 13, so it gives nothing: the start is not searched for.
TEST(DeviceCommandsTest, SnapshotImageFollowsTheTwelveByteHeader) {
  const std::vector<std::uint8_t> header(12, 0x5A);
  auto reply = [&](std::vector<std::uint8_t> tail) {
    std::vector<std::uint8_t> bytes = header;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> image;
  } cases[] = {
      {"a picture", reply({0xFF, 0xD8, 0xFF, 0xE0, 0x01}), {0xFF, 0xD8, 0xFF, 0xE0, 0x01}},
      {"the shortest JPEG start", reply({0xFF, 0xD8}), {0xFF, 0xD8}},
      {"empty (a time-out)", {}, {}},
      {"cut off inside the header", std::vector<std::uint8_t>(7, 0xFF), {}},
      {"the header alone", header, {}},
      {"one byte after the header", reply({0xFF}), {}},
      {"no JPEG after the header", reply({0x89, 0x50, 0x4E, 0x47}), {}},
      {"a JPEG start inside the header",
       {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The span points into c.payload, so it is valid only as long as that vector is; it is copied
    // below because spans have no comparison of their own.
    const std::span<const std::uint8_t> image = lanvo::snapshotImage(c.payload);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.end()), c.image);
    if (!image.empty()) {
      EXPECT_EQ(image.data(), c.payload.data() + 12) << "a view, not a copy";
    }
  }
}

}  // namespace
