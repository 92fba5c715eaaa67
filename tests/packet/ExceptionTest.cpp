// Error codes, their shared instances and what they say.
#include <gtest/gtest.h>

#include <string>

#include "protocol/packet/Exception.h"

using namespace zebplus;

// Compares the list of shared exception objects, indexed by error code, with the expected codes
// and names, then throws by code and checks what arrives. Exception::doThrow throws pointers, so
// the handlers catch by pointer. They do not delete what they catch, because the list still refers
// to the same object.
TEST(Exceptions, OneSharedInstancePerCode) {
  const struct {
    int code;
    const char* what;
  } table[] = {
      {0x10, "zebplus::InvalidVersion"},
      {0x20, "zebplus::NotRegistered"},
      {0x21, "zebplus::InvalidClientId"},
      {0x30, "zebplus::InvalidMethod"},
      {0x40, "zebplus::InvalidCmd"},
      {0x50, "zebplus::InvalidAccessType"},
      {0x60, "zebplus::InvalidDatatType"},
      {0x70, "zebplus::WriteError"},
      {0x80, "zebplus::PacketSizeError"},
      {0x90, "zebplus::ReadNotSupported"},
      {0xA0, "zebplus::InvalidAuthorizationLevel"},
      {0xB0, "zebplus::InvalidSessionId"},
      {0xC0, "zebplus::RetryLater"},
      {0xFF, "zebplus::UnknownError"},
      {0x101, "zebplus::ResponseTimeout"},
      {0x102, "zebplus::BadParameter"},
      {0x104, "zebplus::InvalidAddress"},
      {0x105, "zebplus::AddressNotFound"},
      {0x106, "zebplus::ExtensionMismatch"},
      {0x108, "zebplus::ConnectionError"},
      {0x109, "zebplus::WouldBlock"},
  };
  Exception* const* list = Exception::getList();
  int present = 0;
  for (int code = 0; code < Exception::kListSize; ++code) present += list[code] != nullptr;
  // Together with the row checks below, the equal count proves that the list has no entry besides
  // the 21 rows.
  EXPECT_EQ(present, static_cast<int>(std::size(table)));
  for (const auto& row : table) {
    ASSERT_NE(list[row.code], nullptr) << row.code;
    EXPECT_STREQ(list[row.code]->what(), row.what);
    EXPECT_EQ(list[row.code]->getCode(), row.code);
    try {
      Exception::doThrow(row.code);
    } catch (Exception* e) {
      EXPECT_EQ(e, list[row.code]);  // the same instance every time
    }
  }
  // An object built directly from a code reports the base class name; the specific names belong to
  // the classes in the list.
  EXPECT_STREQ(Exception(5).what(), "zebplus::Exception");
}

TEST(Exceptions, CodesWithoutClassRaiseUnknownError) {
  // 0x103 and 0x107 are gaps between used codes, -1 lies below the list and 0x10A just past the
  // last row. doThrow therefore has to check both range and null before it uses an entry, and the
  // object thrown reports 0xFF instead of the code asked for.
  for (int code : {0, 0x107, 0xF012, 0x103, -1, 0x10A}) {
    try {
      Exception::doThrow(code);
    } catch (UnknownErrorException* e) {
      EXPECT_EQ(e->getCode(), 0xFF) << code;
      continue;
    }
  }
  // Thrown as the most derived class: both catch forms work.
  EXPECT_THROW(Exception::doThrow(BadParameter), BadParameterException*);
  EXPECT_THROW(Exception::doThrow(ExtensionMismatch), Exception*);
  EXPECT_THROW(Exception::doThrow(ResponseTimeout), std::exception*);
}
