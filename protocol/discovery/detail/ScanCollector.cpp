/*
 * Sorts each arriving datagram into a binary answer, an XML answer or neither, and updates the
 * pending table and the stored answers to match. A binary answer normally opens a device's entry
 * and the XML answer joins it, but either may come first. Entries refer to answers by position in
 * arrival order, so answers are only appended while the window is open. Limits are tested before
 * anything changes, so an answer turned away leaves no trace but the count.
 */
#include "protocol/discovery/detail/ScanCollector.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "protocol/discovery/ScanFlags.h"
#include "protocol/discovery/detail/ScanRequest.h"
#include "protocol/discovery/detail/XmlAnswerFields.h"

namespace zebplus::detail {

ScanCollector::Result ScanCollector::accept(const unsigned char* data, int length, int flags) {
  Result r;
  if (data == nullptr || length <= 0) return r;

  bool binary = false;
  if (length >= kBinaryAnswerSize && std::memcmp(data, ScanRequest::kMagic, 4) == 0) {
    std::uint32_t id, address;
    std::memcpy(&id, data + 4, 4);
    std::memcpy(&address, data + 16, 4);
    // An answer to another window's request fails here and goes on to the XML test below.
    if (address != 0 && id == requestId_) {
      binary = true;
      r.address = address;
      std::memcpy(r.mac, data + 8, 6);
    }
  }

  if (binary) {
    // Space matters only if the bytes will be stored; without the flag the entry is still opened,
    // just with no answer attached.
    if ((flags & ScanFlagKeepBinary) && !roomFor(length)) {
      r.outcome = Outcome::TurnedAway;
      return r;
    }
    ScanTable::Insertion ins = table_.insertBinary(r.address, r.mac);
    if (ins.refused()) {
      // Counted here because the table refused; roomFor does its own counting.
      ++turnedAway_;
      r.outcome = Outcome::TurnedAway;
      return r;
    }
    if (!ins.created) {
      r.outcome = Outcome::Duplicate;
      return r;
    }
    r.outcome = Outcome::BinaryEntry;
    if (flags & ScanFlagKeepBinary) {
      answerBytes_ += static_cast<std::size_t>(length);
      // The size before the append is the position the new answer is about to take.
      table_.entry(ins.position).binaryAnswer = static_cast<int>(answers_.size());
      answers_.push_back(
          StoredAnswer::copyOf(data, length, r.address, StoredAnswer::kBinary, ins.entryIndex));
      r.kept = true;
    }
    return r;
  }

  // The first byte can be read because empty datagrams returned above. An XML text of 2999 bytes
  // is accepted, one of 3000 is ignored.
  if (data[0] != '<' || !(flags & ScanFlagKeepXml) || length >= kMaxXmlSize) return r;

  XmlAnswerFields f = XmlAnswerFields::read(data, static_cast<std::size_t>(length));
  r.address = f.address;
  if (f.address == 0) return r;
  if (!f.hasMacElement) {
    r.outcome = Outcome::XmlMacFault;
    return r;
  }
  if (!f.hasMac()) return r;
  std::memcpy(r.mac, f.mac, 6);
  r.macText = f.macText;

  if (!roomFor(length)) {
    r.outcome = Outcome::TurnedAway;
    return r;
  }
  ScanTable::Insertion ins = table_.insert(f.address, f.mac, f.httpPort);
  if (ins.refused()) {
    ++turnedAway_;
    r.outcome = Outcome::TurnedAway;
    return r;
  }
  answerBytes_ += static_cast<std::size_t>(length);
  r.outcome = ins.created ? Outcome::XmlWithoutFirst : Outcome::XmlJoined;
  // A further XML answer for the same entry moves this position to the newer one; the older stays
  // stored and still counts towards the byte limit.
  table_.entry(ins.position).xmlAnswer = static_cast<int>(answers_.size());
  answers_.push_back(
      StoredAnswer::copyOf(data, length, f.address, StoredAnswer::kXml, ins.entryIndex));
  r.kept = true;
  return r;
}

std::string ScanCollector::logLine(const Result& r) {
  switch (r.outcome) {
    case Outcome::Duplicate:
      return "Duplicate detected " + formatAddressHex(r.address) + " " + formatMac(r.mac);
    case Outcome::XmlWithoutFirst:
      return "First packet not received for " + formatAddressHex(r.address) + " " +
             std::string(r.macText);
    case Outcome::XmlMacFault:
      return "Unexpected error reading MAC address of " + formatAddressHex(r.address);
    default: return {};
  }
}

// Hands over the answers in unchanged order, so positions held by the table's entries fit the
// returned vector. The turned-away count is kept.
std::vector<StoredAnswer> ScanCollector::takeAnswers() {
  answerBytes_ = 0;
  return std::exchange(answers_, {});
}

bool ScanCollector::roomFor(int length) {
  if (answerBytes_ + static_cast<std::size_t>(length) <= maxAnswerBytes_) return true;
  ++turnedAway_;
  return false;
}

std::string formatAddressHex(std::uint32_t networkOrder) {
  unsigned char b[4];
  std::memcpy(b, &networkOrder, 4);
  char text[9];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", b[3], b[2], b[1], b[0]);
  return text;
}

std::string formatMac(const unsigned char mac[6]) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

}  // namespace zebplus::detail
