#pragma once
// The error codes of zebplus: 0 is success, codes up to 0xFF come from devices in error
// replies, codes from 0x101 up are the library's own. Callbacks see them in
// `ZebHeader::errorCode`; synchronous calls raise the matching `Exception`.
//
// Unscoped on purpose: `ErrorCodes::BadParameter` and a plain int comparison both work.

namespace zebplus {

enum ErrorCodes : int {
  NoError = 0,
  // Sent by devices.
  InvalidVersion = 0x10,
  NotRegistered = 0x20,
  InvalidClientId = 0x21,
  InvalidMethod = 0x30,
  InvalidCmd = 0x40,
  InvalidAccessType = 0x50,
  InvalidDatatType = 0x60,
  WriteError = 0x70,
  PacketSizeError = 0x80,
  ReadNotSupported = 0x90,
  InvalidAuthorizationLevel = 0xA0,
  InvalidSessionId = 0xB0,
  RetryLater = 0xC0,
  UnknownError = 0xFF,
  // The library's own.
  ResponseTimeout = 0x101,
  BadParameter = 0x102,
  InvalidAddress = 0x104,
  AddressNotFound = 0x105,
  ExtensionMismatch = 0x106,
  ConnectionReset = 0x107,  // request dropped by a connection reset; no exception class
  ConnectionError = 0x108,
  WouldBlock = 0x109,
  NotSent = 0x10A,  // a request by MAC address left on no network link; no exception class
  // The device refused the registration or the login (wrong user or password): the requests
  // that waited for it are not sent. No exception class.
  LoginRefused = 0x10B,
  // The device asked for the password in plain text (it answered the challenge request with
  // InvalidCmd) and the application had not allowed that for it: the password was not sent,
  // nor were the requests that waited. No exception class.
  PlainLoginRefused = 0x10C,
};

}  // namespace zebplus
