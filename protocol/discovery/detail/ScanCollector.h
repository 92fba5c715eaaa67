#pragma once
// What one open scan window collects: the pending table and the answers kept in it.
// Internal to the scanner; called under the library lock for every datagram that arrives
// on the scan socket while the window is open. Free of sockets, so the rules can be tested
// and fuzzed on plain bytes.
//
// A datagram is a binary answer when it is at least 32 bytes long, starts with the scan
// magic, carries a non-zero address and this window's request identifier. A shorter
// datagram is never read as one. An XML answer is a datagram below 3000 bytes whose first
// byte is '<'.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/discovery/detail/ScanTable.h"
#include "protocol/discovery/detail/StoredAnswer.h"

namespace zebplus::detail {

class ScanCollector {
 public:
  enum class Outcome {
    Ignored,          // nothing kept; raw listeners still see it
    Duplicate,        // binary answer for an entry that exists: dropped, not even raw
    BinaryEntry,      // binary answer opened an entry (kept when the flags ask)
    XmlJoined,        // XML answer joined an existing entry
    XmlWithoutFirst,  // XML answer opened an entry of its own
    XmlMacFault,      // XML answer without a MAC element: not kept
  };

  struct Result {
    Outcome outcome = Outcome::Ignored;
    std::uint32_t address = 0;  // network order
    unsigned char mac[6] = {};
    std::string macText;        // XML only: the MAC text as it stands
    bool kept = false;          // the datagram was stored
    bool rawListenersSee() const { return outcome != Outcome::Duplicate; }
  };

  static constexpr int kBinaryAnswerSize = 32;
  static constexpr int kMaxXmlSize = 3000;  // an answer this long is not kept

  explicit ScanCollector(std::uint32_t requestId) : requestId_(requestId) {}

  // Examines one datagram of `length` bytes; `flags` are the listeners' flags ORed.
  Result accept(const unsigned char* data, int length, int flags);

  // The log line the result calls for, empty when none.
  static std::string logLine(const Result& result);

  std::uint32_t requestId() const { return requestId_; }
  const ScanTable& table() const { return table_; }
  ScanTable& table() { return table_; }
  const std::vector<StoredAnswer>& answers() const { return answers_; }
  std::vector<StoredAnswer> takeAnswers();

 private:
  std::uint32_t requestId_;
  ScanTable table_;
  std::vector<StoredAnswer> answers_;  // arrival order: the newest is at the back
};

// "%08x" of an address in network order: its four bytes in reverse order.
std::string formatAddressHex(std::uint32_t networkOrder);
// "%02x-%02x-%02x-%02x-%02x-%02x".
std::string formatMac(const unsigned char mac[6]);

}  // namespace zebplus::detail
