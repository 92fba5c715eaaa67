#pragma once
// The exceptions of zebplus: one class per error code, one shared instance per class.
//
// The library raises errors by throwing a pointer to the shared instance of the code
// (`throw Exception*`, typed as the most derived class), so callers catch by pointer and
// never delete:
//
//   try { client.sendRequestSync(...); }
//   catch (zebplus::ResponseTimeoutException*) { ... }
//   catch (zebplus::Exception* e) { log(e->what(), e->getCode()); }
//
// The instances are created once, on first use, and only read afterwards; any thread may
// throw them.
#include <exception>

#include "protocol/packet/ErrorCodes.h"

namespace zebplus {

class Exception : public std::exception {
 public:
  // Number of slots of the table returned by getList: codes 0 to 0x109.
  static constexpr int kListSize = 0x10A;

  explicit Exception(int code) noexcept : code(code) {}
  ~Exception() override = default;

  const char* what() const noexcept override { return "zebplus::Exception"; }
  int getCode() const noexcept { return code; }

  // Throws this instance as a pointer to its most derived class.
  [[noreturn]] virtual void raise() { throw this; }

  // Throws the instance registered for code; a code without class (0x107, device codes
  // like 0xF012) throws the UnknownError instance (0xFF).
  [[noreturn]] static void doThrow(int code);

  // The shared instances, indexed by code (kListSize slots); null where a code has no class.
  static Exception* const* getList();

  const int code;
};

#define ZEBPLUS_EXCEPTION_CLASS(Name, errorCode, text)          \
  class Name##Exception final : public Exception {              \
   public:                                                      \
    Name##Exception() noexcept : Exception(errorCode) {}        \
    const char* what() const noexcept override { return text; } \
    [[noreturn]] void raise() override { throw this; }          \
  };

ZEBPLUS_EXCEPTION_CLASS(InvalidVersion, 0x10, "zebplus::InvalidVersion")
ZEBPLUS_EXCEPTION_CLASS(NotRegistered, 0x20, "zebplus::NotRegistered")
ZEBPLUS_EXCEPTION_CLASS(InvalidClientId, 0x21, "zebplus::InvalidClientId")
ZEBPLUS_EXCEPTION_CLASS(InvalidMethod, 0x30, "zebplus::InvalidMethod")
ZEBPLUS_EXCEPTION_CLASS(InvalidCmd, 0x40, "zebplus::InvalidCmd")
ZEBPLUS_EXCEPTION_CLASS(InvalidAccessType, 0x50, "zebplus::InvalidAccessType")
ZEBPLUS_EXCEPTION_CLASS(InvalidDatatType, 0x60, "zebplus::InvalidDatatType")
ZEBPLUS_EXCEPTION_CLASS(WriteError, 0x70, "zebplus::WriteError")
ZEBPLUS_EXCEPTION_CLASS(PacketSizeError, 0x80, "zebplus::PacketSizeError")
ZEBPLUS_EXCEPTION_CLASS(ReadNotSupported, 0x90, "zebplus::ReadNotSupported")
ZEBPLUS_EXCEPTION_CLASS(InvalidAuthorizationLevel, 0xA0, "zebplus::InvalidAuthorizationLevel")
ZEBPLUS_EXCEPTION_CLASS(InvalidSessionId, 0xB0, "zebplus::InvalidSessionId")
ZEBPLUS_EXCEPTION_CLASS(RetryLater, 0xC0, "zebplus::RetryLater")
ZEBPLUS_EXCEPTION_CLASS(UnknownError, 0xFF, "zebplus::UnknownError")
ZEBPLUS_EXCEPTION_CLASS(ResponseTimeout, 0x101, "zebplus::ResponseTimeout")
ZEBPLUS_EXCEPTION_CLASS(BadParameter, 0x102, "zebplus::BadParameter")
ZEBPLUS_EXCEPTION_CLASS(InvalidAddress, 0x104, "zebplus::InvalidAddress")
ZEBPLUS_EXCEPTION_CLASS(AddressNotFound, 0x105, "zebplus::AddressNotFound")
ZEBPLUS_EXCEPTION_CLASS(ExtensionMismatch, 0x106, "zebplus::ExtensionMismatch")
ZEBPLUS_EXCEPTION_CLASS(ConnectionError, 0x108, "zebplus::ConnectionError")
ZEBPLUS_EXCEPTION_CLASS(WouldBlock, 0x109, "zebplus::WouldBlock")

#undef ZEBPLUS_EXCEPTION_CLASS

}  // namespace zebplus
