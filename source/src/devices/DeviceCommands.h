#pragma once
// The commands by MAC address that both the window and lanvo-cli send to one device: the
// snapshot request (its command word, its payload and the image in its reply) and Blink LED.
// Both go to 255.255.255.255 through the process's one NetworkScanner; any thread.
//
//   snapshot request: command 0x099E0C30, session 0, num 1, payload 01 00 00 00
//   its reply:        12 bytes of the device's own, then the JPEG image (FF D8 ...)
//   Blink LED:        command 0 with the 4-byte value 10 (00 00 00 0A)
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/packet/ResponseCallback.h"
#include "source/src/devices/MacAddress.h"

namespace zebplus {
class ZebOutputStream;
}

namespace lanvo {

inline constexpr unsigned long kSnapshotCommand = 0x099E0C30;
// The bytes of the device's own that precede the image in a snapshot reply.
inline constexpr std::size_t kSnapshotReplyHeaderBytes = 12;
inline constexpr unsigned short kBlinkLedCommand = 0;
inline constexpr unsigned long kBlinkLedValue = 10;

// Appends the snapshot request's payload to `payload`.
void writeSnapshotRequest(zebplus::ZebOutputStream& payload);
// Sends the snapshot request; its reply, the time-out or NotSent reaches callback(context)
// once, as NetworkScanner::sendRequest delivers them.
void requestSnapshot(const MacAddress& mac, int timeoutMs, zebplus::ResponseCallback callback,
                     void* context);
// The JPEG image in a snapshot reply's payload; empty when the reply holds none (an error
// reply, a reply no longer than the header, or bytes after the header that are no JPEG).
std::span<const std::uint8_t> snapshotImage(std::span<const std::uint8_t> replyPayload);

// Appends Blink LED's payload to `payload`.
void writeBlinkLed(zebplus::ZebOutputStream& payload);
// Sends Blink LED, fire and forget: 0 when it left on at least one link, else the error
// (ENETDOWN: no link is up), as NetworkScanner::setCommand returns it.
int sendBlinkLed(const MacAddress& mac);

}  // namespace lanvo
