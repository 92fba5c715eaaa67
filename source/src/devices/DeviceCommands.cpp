// The snapshot request and Blink LED, built once for the window and lanvo-cli.
#include "source/src/devices/DeviceCommands.h"

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/packet/ZebOutputStream.h"

namespace lanvo {

namespace {

constexpr unsigned long kSnapshotSessionId = 0;
constexpr unsigned short kSnapshotNum = 1;

}  // namespace

void writeSnapshotRequest(zebplus::ZebOutputStream& payload) {
  payload.writeOctet(1);
  payload.writeOctet(0);
  payload.writeUShort(0);
}

void requestSnapshot(const MacAddress& mac, int timeoutMs, zebplus::ResponseCallback callback,
                     void* context) {
  zebplus::ZebOutputStream payload;
  writeSnapshotRequest(payload);
  zebplus::NetworkScanner::sendRequest(timeoutMs, mac.bytes().data(), kSnapshotCommand,
                                       kSnapshotSessionId, kSnapshotNum, payload, callback,
                                       context);
}

std::span<const std::uint8_t> snapshotImage(std::span<const std::uint8_t> replyPayload) {
  // Time-outs and error replies are shorter than a picture; a JPEG starts with FF D8.
  if (replyPayload.size() <= kSnapshotReplyHeaderBytes + 1) return {};
  std::span<const std::uint8_t> image = replyPayload.subspan(kSnapshotReplyHeaderBytes);
  if (image[0] != 0xFF || image[1] != 0xD8) return {};
  return image;
}

void writeBlinkLed(zebplus::ZebOutputStream& payload) { payload.writeULong(kBlinkLedValue); }

int sendBlinkLed(const MacAddress& mac) {
  zebplus::ZebOutputStream payload;
  writeBlinkLed(payload);
  return zebplus::NetworkScanner::setCommand(mac.bytes().data(), kBlinkLedCommand, payload);
}

}  // namespace lanvo
