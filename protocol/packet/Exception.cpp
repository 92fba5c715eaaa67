#include "protocol/packet/Exception.h"

namespace zebplus {
namespace {

struct Instances {
  InvalidVersionException invalidVersion;
  NotRegisteredException notRegistered;
  InvalidClientIdException invalidClientId;
  InvalidMethodException invalidMethod;
  InvalidCmdException invalidCmd;
  InvalidAccessTypeException invalidAccessType;
  InvalidDatatTypeException invalidDatatType;
  WriteErrorException writeError;
  PacketSizeErrorException packetSizeError;
  ReadNotSupportedException readNotSupported;
  InvalidAuthorizationLevelException invalidAuthorizationLevel;
  InvalidSessionIdException invalidSessionId;
  RetryLaterException retryLater;
  UnknownErrorException unknownError;
  ResponseTimeoutException responseTimeout;
  BadParameterException badParameter;
  InvalidAddressException invalidAddress;
  AddressNotFoundException addressNotFound;
  ExtensionMismatchException extensionMismatch;
  ConnectionErrorException connectionError;
  WouldBlockException wouldBlock;

  Exception* list[Exception::kListSize] = {};

  Instances() {
    Exception* all[] = {
        &invalidVersion,  &notRegistered,     &invalidClientId,           &invalidMethod,
        &invalidCmd,      &invalidAccessType, &invalidDatatType,          &writeError,
        &packetSizeError, &readNotSupported,  &invalidAuthorizationLevel, &invalidSessionId,
        &retryLater,      &unknownError,      &responseTimeout,           &badParameter,
        &invalidAddress,  &addressNotFound,   &extensionMismatch,         &connectionError,
        &wouldBlock};
    for (Exception* e : all) list[e->getCode()] = e;
  }
};

// Built on first use (thread-safe static) and kept for the life of the process: thrown
// pointers may still be held while static destructors run, so the table is never freed.
Instances& instances() {
  static Instances* all = new Instances;
  return *all;
}

// Created at start-up, so that a first throw from any thread finds the table ready.
[[maybe_unused]] const bool builtAtStart = (instances(), true);

}  // namespace

Exception* const* Exception::getList() { return instances().list; }

void Exception::doThrow(int code) {
  Exception* const* list = getList();
  Exception* e = code >= 0 && code < kListSize ? list[code] : nullptr;
  if (!e) e = list[UnknownError];
  e->raise();
  throw e;  // not reached: raise always throws
}

}  // namespace zebplus
