#pragma once
// The device description texts handed to callers: a stored XML answer copied into the
// caller's buffer, or the minimal description made from a binary answer when the device's
// XML answer is missing. Internal to the scanner; pure functions, any thread.
#include <string>

#include "protocol/discovery/AutoDetectResponseStruct.h"

namespace zebplus::detail {

struct DeviceDescription {
  static constexpr int kMaxMinimalLength = 314;

  // Copies min(length, textLength + 1) - 1 bytes and a terminating zero; returns the bytes
  // written, zero included. A longer text is cut, never rejected. length must be >= 1.
  static int copyText(const unsigned char* text, int textLength, char* buffer, int length);

  // The minimal description of a device from its binary answer.
  static std::string minimal(const types::AutoDetectResponseStruct& answer);

  // Writes the minimal description with its zero; returns its length without the zero, or
  // -1 (buffer untouched) when it does not fit in `length` bytes.
  static int writeMinimal(const types::AutoDetectResponseStruct& answer, char* buffer, int length);
};

}  // namespace zebplus::detail
