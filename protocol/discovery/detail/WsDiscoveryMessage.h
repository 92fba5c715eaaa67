#pragma once
// One WS-Discovery datagram (SOAP 1.2 over UDP) read into the parts a scan uses: the
// addressing header (MessageID, RelatesTo, Action) and the body's ProbeMatches, Hello, Bye
// or Probe with their endpoint references, types, scopes, XAddrs and metadata versions.
// Internal to zebplus; pure (no I/O), so it is tested and fuzzed on bytes.
//
// The bytes come from anyone on the link, so the reader is strict and bounded: expat with
// namespaces, a document type declaration of any kind refused (so no entity can be defined,
// internal or external, and no billion-laughs expansion can start), at most kMaxBytes, a
// bounded number of elements, nesting and matches, and every kept text bounded. A datagram
// that breaks a rule is refused as a whole with the reason.
//
//   WsDiscoveryMessage m;
//   if (WsDiscoveryMessage::read(data, length, m) == WsDiscoveryError::kNone && m.kind == ...)
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zebplus::detail {

enum class WsDiscoveryError {
  kNone,
  kTooLarge,    // more than kMaxBytes
  kMalformed,   // not well-formed XML, or not a SOAP 1.2 envelope
  kDoctype,     // carries a document type declaration (entities)
  kTooComplex,  // too many elements, too deep, too many matches, a text too long
  kNoEndpoint,  // a match, Hello or Bye without an endpoint reference
};

// The words for a log line ("malformed", ...).
const char* wsDiscoveryErrorText(WsDiscoveryError error);

struct WsDiscoveryMatch {
  std::string endpoint;  // EndpointReference/Address
  std::string types;     // as sent, whitespace-separated QNames
  std::string scopes;    // whitespace-separated URIs
  std::string xaddrs;    // whitespace-separated URLs
  std::uint32_t metadataVersion = 0;
};

struct WsDiscoveryMessage {
  enum class Kind { kOther, kProbe, kProbeMatches, kHello, kBye };

  static constexpr std::size_t kMaxBytes = 32 * 1024;
  static constexpr int kMaxElements = 512;
  static constexpr int kMaxDepth = 16;
  static constexpr std::size_t kMaxMatches = 16;
  static constexpr std::size_t kMaxText = 4096;

  Kind kind = Kind::kOther;
  std::string messageId;
  std::string relatesTo;
  std::string action;
  // ProbeMatches: each ProbeMatch; Hello and Bye: one; Probe: one with types and scopes.
  std::vector<WsDiscoveryMatch> matches;

  // Reads `length` bytes into `out` (reset first).
  static WsDiscoveryError read(const unsigned char* data, std::size_t length,
                               WsDiscoveryMessage& out);
};

}  // namespace zebplus::detail
