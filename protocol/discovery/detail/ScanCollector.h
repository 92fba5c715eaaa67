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
    TurnedAway,       // an answer the window's limits had no room for: dropped
  };

  struct Result {
    Outcome outcome = Outcome::Ignored;
    std::uint32_t address = 0;  // network order
    unsigned char mac[6] = {};
    std::string macText;  // XML only: the MAC text as it stands
    bool kept = false;    // the datagram was stored
    bool rawListenersSee() const { return outcome != Outcome::Duplicate; }
  };

  static constexpr int kBinaryAnswerSize = 32;
  static constexpr int kMaxXmlSize = 3000;  // an answer this long is not kept
  // The answers one window keeps, all told: far above what a /16 of devices sends.
  static constexpr std::size_t kDefaultMaxAnswerBytes = 128u << 20;

  // A window's limits: the table's entries and the bytes of the answers it keeps. What they
  // turn away counts as dropped, as if the PC had not had the room to receive it.
  struct Limits {
    int maxEntries = ScanTable::kDefaultMaxEntries;
    std::size_t maxAnswerBytes = kDefaultMaxAnswerBytes;
  };

  explicit ScanCollector(std::uint32_t requestId)
      : ScanCollector(requestId, Limits{ScanTable::kDefaultMaxEntries, kDefaultMaxAnswerBytes}) {}
  ScanCollector(std::uint32_t requestId, Limits limits)
      : requestId_(requestId), table_(limits.maxEntries), maxAnswerBytes_(limits.maxAnswerBytes) {}

  // Examines one datagram of `length` bytes; `flags` are the listeners' flags ORed.
  Result accept(const unsigned char* data, int length, int flags);

  // The log line the result calls for, empty when none.
  static std::string logLine(const Result& result);

  std::uint32_t requestId() const { return requestId_; }
  const ScanTable& table() const { return table_; }
  ScanTable& table() { return table_; }
  const std::vector<StoredAnswer>& answers() const { return answers_; }
  std::vector<StoredAnswer> takeAnswers();
  // Answers the limits turned away in this window.
  std::uint64_t turnedAway() const { return turnedAway_; }

 private:
  // Whether `length` more bytes of answers fit; counts the answer as turned away if not.
  bool roomFor(int length);

  std::uint32_t requestId_;
  ScanTable table_;
  std::vector<StoredAnswer> answers_;  // arrival order: the newest is at the back
  std::size_t maxAnswerBytes_;
  std::size_t answerBytes_ = 0;
  std::uint64_t turnedAway_ = 0;
};

// "%08x" of an address in network order: its four bytes in reverse order.
std::string formatAddressHex(std::uint32_t networkOrder);
// "%02x-%02x-%02x-%02x-%02x-%02x".
std::string formatMac(const unsigned char mac[6]);

}  // namespace zebplus::detail
