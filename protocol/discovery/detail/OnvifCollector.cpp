#include "protocol/discovery/detail/OnvifCollector.h"

#include "protocol/discovery/detail/OnvifScopes.h"

namespace zebplus::detail {

OnvifCollector::Result OnvifCollector::refuse(const char* reason, WsDiscoveryError error) {
  ++refused_;
  return {Outcome::kRefused, error, reason};
}

OnvifCollector::Result OnvifCollector::accept(const unsigned char* data, std::size_t length,
                                              std::uint32_t sender) {
  WsDiscoveryMessage m;
  const WsDiscoveryError error = WsDiscoveryMessage::read(data, length, m);
  if (error != WsDiscoveryError::kNone) return refuse(wsDiscoveryErrorText(error), error);
  switch (m.kind) {
    case WsDiscoveryMessage::Kind::kProbe:
    case WsDiscoveryMessage::Kind::kOther: return {};
    case WsDiscoveryMessage::Kind::kProbeMatches: {
      if (m.relatesTo != messageId_) return refuse("matches another probe");
      Result last{};
      bool any = false;
      for (const WsDiscoveryMatch& match : m.matches) {
        Result r = keep(match, sender, true);
        if (r.outcome == Outcome::kRefused) return r;
        if (!any || r.outcome == Outcome::kAdded) last = r;
        any = true;
      }
      return last;
    }
    case WsDiscoveryMessage::Kind::kHello: return keep(m.matches.front(), sender, false);
    case WsDiscoveryMessage::Kind::kBye: {
      auto it = byEndpoint_.find(m.matches.front().endpoint);
      if (it == byEndpoint_.end() || kept_[it->second].gone) return {};
      Kept& k = kept_[it->second];
      if (k.device.sender != sender) return refuse("goodbye for another address's endpoint");
      k.gone = true;
      return {Outcome::kRemoved};
    }
  }
  return {};
}

OnvifCollector::Result OnvifCollector::keep(const WsDiscoveryMatch& match, std::uint32_t sender,
                                            bool probeMatch) {
  types::OnvifDevice d;
  d.endpoint = match.endpoint;
  d.name = OnvifScopes::value(match.scopes, "name");
  d.hardware = OnvifScopes::value(match.scopes, "hardware");
  const OnvifScopes::XAddr x = OnvifScopes::firstXAddr(match.xaddrs);
  d.xaddr = x.url;
  d.address = x.address ? x.address : sender;
  d.port = x.port ? x.port : 80;
  d.sender = sender;
  d.types = match.types;
  d.metadataVersion = match.metadataVersion;
  d.announced = !probeMatch;

  auto it = byEndpoint_.find(d.endpoint);
  if (it == byEndpoint_.end()) {
    if (kept_.size() >= kMaxDevices) return refuse("too many devices");
    byEndpoint_.emplace(d.endpoint, kept_.size());
    kept_.push_back({std::move(d), false});
    return {Outcome::kAdded};
  }
  Kept& k = kept_[it->second];
  if (k.device.sender != sender) return refuse("endpoint of another address");
  const bool wasAnnouncedOnly = k.device.announced && probeMatch;
  if (k.gone || d.metadataVersion >= k.device.metadataVersion) {
    d.announced = k.gone ? d.announced : (k.device.announced && d.announced);
    k.device = std::move(d);
    k.gone = false;
  } else if (wasAnnouncedOnly) {
    k.device.announced = false;
  }
  return {Outcome::kUpdated};
}

std::vector<types::OnvifDevice> OnvifCollector::devices() const {
  std::vector<types::OnvifDevice> out;
  out.reserve(kept_.size());
  for (const Kept& k : kept_)
    if (!k.gone) out.push_back(k.device);
  return out;
}

}  // namespace zebplus::detail
