/*
 * Turns one SOAP datagram into a WsDiscoveryMessage, or refuses it whole with a reason. read()
 * hands all bytes to expat in a single call, and the callbacks forward to one Reader, which keeps
 * a stack of the open elements and decides from an element's position what its text means. Header
 * texts go straight into the output, while a match is gathered in the Reader and appended when its
 * element ends. The first failure stops the parser, and read() then empties the output. Whitespace
 * is trimmed after parsing, since expat may deliver one text in several pieces.
 */
#include "protocol/discovery/detail/WsDiscoveryMessage.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace zebplus::detail {
namespace {

// Namespaces are compared as exact strings. An envelope in another SOAP namespace is refused as
// malformed, whereas a body message in another discovery namespace is no error: it leaves the kind
// at kOther and adds no match.
constexpr std::string_view kSoap = "http://www.w3.org/2003/05/soap-envelope";
constexpr std::string_view kAddressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr std::string_view kDiscovery = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr char kSeparator = '\x01';  // between namespace and local name; never in a name

// kOther covers unknown elements as well as known ones found in a place where they do not count.
enum class Element {
  kOther,
  kEnvelope,
  kHeader,
  kBody,
  kMessageId,
  kRelatesTo,
  kAction,
  kProbe,
  kProbeMatches,
  kProbeMatch,
  kHello,
  kBye,
  kEndpointReference,
  kAddress,
  kTypes,
  kScopes,
  kXAddrs,
  kMetadataVersion,
};

// With namespace processing on, expat reports a name as URI, separator, local name. The sender's
// prefixes therefore play no part, and an element without a namespace has no separator and becomes
// kOther.
Element classify(std::string_view name) {
  const std::size_t cut = name.find(kSeparator);
  if (cut == std::string_view::npos) return Element::kOther;
  const std::string_view ns = name.substr(0, cut);
  const std::string_view local = name.substr(cut + 1);
  if (ns == kSoap) {
    if (local == "Envelope") return Element::kEnvelope;
    if (local == "Header") return Element::kHeader;
    if (local == "Body") return Element::kBody;
  } else if (ns == kAddressing) {
    if (local == "MessageID") return Element::kMessageId;
    if (local == "RelatesTo") return Element::kRelatesTo;
    if (local == "Action") return Element::kAction;
    if (local == "EndpointReference") return Element::kEndpointReference;
    if (local == "Address") return Element::kAddress;
  } else if (ns == kDiscovery) {
    if (local == "Probe") return Element::kProbe;
    if (local == "ProbeMatches") return Element::kProbeMatches;
    if (local == "ProbeMatch") return Element::kProbeMatch;
    if (local == "Hello") return Element::kHello;
    if (local == "Bye") return Element::kBye;
    if (local == "Types") return Element::kTypes;
    if (local == "Scopes") return Element::kScopes;
    if (local == "XAddrs") return Element::kXAddrs;
    if (local == "MetadataVersion") return Element::kMetadataVersion;
  }
  return Element::kOther;
}

// The elements whose start opens a fresh match and whose end stores it. Probe is among them
// because its types and scopes are kept in the same structure.
bool holdsMatch(Element e) {
  return e == Element::kProbeMatch || e == Element::kHello || e == Element::kBye ||
         e == Element::kProbe;
}

struct Reader {
  XML_Parser parser = nullptr;
  WsDiscoveryMessage& out;
  WsDiscoveryError error = WsDiscoveryError::kNone;
  std::vector<Element> stack;
  int elements = 0;
  WsDiscoveryMatch match;  // the one being read
  std::string metadata;

  explicit Reader(WsDiscoveryMessage& m) : out(m) {}

  // Keeps the first reason, as expat may still make a callback after being stopped. XML_FALSE
  // makes the stop final, so XML_Parse returns an error status.
  void fail(WsDiscoveryError e) {
    if (error == WsDiscoveryError::kNone) error = e;
    XML_StopParser(parser, XML_FALSE);
  }
  // Counts from the innermost element: 0 is the current one, 1 its parent. Past the root it gives
  // kOther, so callers need no depth check.
  Element at(std::size_t fromTop) const {
    return stack.size() > fromTop ? stack[stack.size() - 1 - fromTop] : Element::kOther;
  }
  // Where the text of the element on top goes, or nullptr.
  std::string* textTarget() {
    const Element top = at(0), parent = at(1);
    const std::size_t depth = stack.size();
    // Depth 3 means Envelope, Header and this element, so a MessageID nested deeper inside some
    // header block is not taken.
    if (depth == 3 && parent == Element::kHeader) {
      if (top == Element::kMessageId) return &out.messageId;
      if (top == Element::kRelatesTo) return &out.relatesTo;
      if (top == Element::kAction) return &out.action;
    }
    // An address counts as the endpoint just when its EndpointReference is a direct child of the
    // match.
    if (top == Element::kAddress && parent == Element::kEndpointReference && holdsMatch(at(2)))
      return &match.endpoint;
    if (holdsMatch(parent)) {
      if (top == Element::kTypes) return &match.types;
      if (top == Element::kScopes) return &match.scopes;
      if (top == Element::kXAddrs) return &match.xaddrs;
      if (top == Element::kMetadataVersion) return &metadata;
    }
    return nullptr;
  }

  void start(const char* name) {
    // Both limits are tested before the push: the 513th element is refused, and so is one that
    // would be the 17th open at once.
    if (++elements > WsDiscoveryMessage::kMaxElements ||
        static_cast<int>(stack.size()) >= WsDiscoveryMessage::kMaxDepth)
      return fail(WsDiscoveryError::kTooComplex);
    const Element e = classify(name);
    const std::size_t depth = stack.size();
    if (depth == 0 && e != Element::kEnvelope) return fail(WsDiscoveryError::kMalformed);
    if (depth == 2 && at(0) == Element::kBody) {
      // Once a known message has set the kind, a further child of Body of whatever name makes the
      // datagram malformed.
      if (out.kind != WsDiscoveryMessage::Kind::kOther) return fail(WsDiscoveryError::kMalformed);
      if (e == Element::kProbeMatches) out.kind = WsDiscoveryMessage::Kind::kProbeMatches;
      if (e == Element::kHello) out.kind = WsDiscoveryMessage::Kind::kHello;
      if (e == Element::kBye) out.kind = WsDiscoveryMessage::Kind::kBye;
      if (e == Element::kProbe) out.kind = WsDiscoveryMessage::Kind::kProbe;
    }
    // A ProbeMatch counts only inside ProbeMatches in the body; Hello, Bye and Probe only as
    // the body's message.
    Element kept = e;
    if (e == Element::kProbeMatch && !(depth == 3 && at(0) == Element::kProbeMatches))
      kept = Element::kOther;
    if ((e == Element::kHello || e == Element::kBye || e == Element::kProbe) &&
        !(depth == 2 && at(0) == Element::kBody))
      kept = Element::kOther;
    if (holdsMatch(kept)) {
      if (out.matches.size() >= WsDiscoveryMessage::kMaxMatches)
        return fail(WsDiscoveryError::kTooComplex);
      // Clears what an earlier match left behind, so its texts cannot run into this one.
      match = {};
      metadata.clear();
    }
    // Pushed even as kOther, because end() pops one entry per element; children of a misplaced
    // Hello then find no match to write into.
    stack.push_back(kept);
  }

  void end() {
    // When start() fails on an empty element such as <x/>, expat may still report its end. If that
    // was the root, nothing has been pushed yet.
    if (stack.empty()) return;
    const Element e = stack.back();
    if (holdsMatch(e)) {
      // Catches a missing address; one made of whitespace still passes here and is refused in
      // read(). A Probe needs no endpoint.
      if (e != Element::kProbe && match.endpoint.empty())
        return fail(WsDiscoveryError::kNoEndpoint);
      if (!metadata.empty()) {
        unsigned long long v = 0;
        for (char c : metadata) {
          if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
          // The bound is tested before multiplying, so v stays far below the 64-bit limit. For
          // 4294967299, v is 429496729 before the last digit, which passes; the result is then
          // capped to 4294967295 below. One more digit, or a character such as '-', gives 0, the
          // same value as an absent version.
          if (c < '0' || c > '9' || v > 0xFFFFFFFFull / 10) {
            v = 0;
            break;
          }
          v = v * 10 + static_cast<unsigned>(c - '0');
        }
        match.metadataVersion = static_cast<std::uint32_t>(std::min(v, 0xFFFFFFFFull));
      }
      out.matches.push_back(std::move(match));
      match = {};
    }
    stack.pop_back();
  }

  void text(const char* s, int length) {
    std::string* target = textTarget();
    if (!target) return;
    // The limit applies to the sum of the pieces, before trimming, so surrounding whitespace
    // counts too.
    if (target->size() + static_cast<std::size_t>(length) > WsDiscoveryMessage::kMaxText)
      return fail(WsDiscoveryError::kTooComplex);
    target->append(s, static_cast<std::size_t>(length));
  }
};

void onStart(void* self, const XML_Char* name, const XML_Char**) {
  static_cast<Reader*>(self)->start(name);
}
void onEnd(void* self, const XML_Char*) { static_cast<Reader*>(self)->end(); }
void onText(void* self, const XML_Char* s, int length) {
  static_cast<Reader*>(self)->text(s, length);
}
void onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Reader*>(self)->fail(WsDiscoveryError::kDoctype);
}
// Entities are declared within a document type declaration, hence the same reason.
void onEntity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
              const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<Reader*>(self)->fail(WsDiscoveryError::kDoctype);
}
int onExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                     const XML_Char*) {
  return XML_STATUS_ERROR;  // never loaded
}

std::string trimmed(const std::string& s) {
  const char* space = " \t\r\n";
  const std::size_t first = s.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

const char* wsDiscoveryErrorText(WsDiscoveryError error) {
  switch (error) {
    case WsDiscoveryError::kNone: return "none";
    case WsDiscoveryError::kTooLarge: return "too large";
    case WsDiscoveryError::kMalformed: return "malformed";
    case WsDiscoveryError::kDoctype: return "document type declaration";
    case WsDiscoveryError::kTooComplex: return "too complex";
    case WsDiscoveryError::kNoEndpoint: return "no endpoint reference";
  }
  return "unknown";
}

WsDiscoveryError WsDiscoveryMessage::read(const unsigned char* data, std::size_t length,
                                          WsDiscoveryMessage& out) {
  out = {};
  // Checked first, which also keeps the later cast of the length to int in range.
  if (length > kMaxBytes) return WsDiscoveryError::kTooLarge;
  if (length == 0) return WsDiscoveryError::kMalformed;
  XML_Parser parser = XML_ParserCreateNS(nullptr, kSeparator);
  if (!parser) return WsDiscoveryError::kMalformed;
  Reader reader(out);
  reader.parser = parser;
  XML_SetUserData(parser, &reader);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  XML_SetStartDoctypeDeclHandler(parser, onDoctype);
  XML_SetEntityDeclHandler(parser, onEntity);
  XML_SetExternalEntityRefHandler(parser, onExternalEntity);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  // XML_TRUE marks the bytes as the complete document, so a truncated datagram fails here instead
  // of waiting for more.
  const XML_Status status =
      XML_Parse(parser, reinterpret_cast<const char*>(data), static_cast<int>(length), XML_TRUE);
  XML_ParserFree(parser);
  // The Reader's reason goes first: stopping the parser also yields an error status, which alone
  // would turn every refusal into kMalformed.
  WsDiscoveryError error = reader.error;
  if (error == WsDiscoveryError::kNone && status != XML_STATUS_OK)
    error = WsDiscoveryError::kMalformed;
  if (error != WsDiscoveryError::kNone) {
    out = {};
    return error;
  }
  out.messageId = trimmed(out.messageId);
  out.relatesTo = trimmed(out.relatesTo);
  out.action = trimmed(out.action);
  for (WsDiscoveryMatch& m : out.matches) {
    m.endpoint = trimmed(m.endpoint);
    if (m.endpoint.empty() && out.kind != Kind::kProbe) {
      // This destroys the vector being iterated, m included, so the return must follow at once.
      out = {};
      return WsDiscoveryError::kNoEndpoint;
    }
    m.types = trimmed(m.types);
    m.scopes = trimmed(m.scopes);
    m.xaddrs = trimmed(m.xaddrs);
  }
  return WsDiscoveryError::kNone;
}

}  // namespace zebplus::detail
