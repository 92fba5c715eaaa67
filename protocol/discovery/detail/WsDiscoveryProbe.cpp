/*
 * Builds the text of the WS-Discovery Probe that asks for ONVIF devices, together with the random
 * message id it carries.
 */
#include "protocol/discovery/detail/WsDiscoveryProbe.h"

#include <cstdio>

namespace zebplus::detail {

// Draws four 32-bit words and prints them as a version 4 UUID. With w[1] = 0x12345678 the mask
// gives 0x12344678, printed as 1234-4678. The result takes 45 characters plus the terminator, so
// it fits the buffer.
std::string WsDiscoveryProbe::newMessageId(std::mt19937& random) {
  std::uint32_t w[4];
  for (std::uint32_t& v : w) v = static_cast<std::uint32_t>(random());
  w[1] = (w[1] & 0xFFFF0FFFu) | 0x00004000u;  // version 4
  w[2] = (w[2] & 0x3FFFFFFFu) | 0x80000000u;  // variant
  char text[48];
  std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-%04x-%04x-%04x%08x", w[0], w[1] >> 16,
                w[1] & 0xFFFFu, w[2] >> 16, w[2] & 0xFFFFu, w[3]);
  return text;
}

// The id is inserted unescaped, so it must hold no XML markup characters. The dn and tds prefixes
// are used just inside the Types text, yet their declarations must stay for those names to
// resolve.
std::string WsDiscoveryProbe::build(const std::string& messageId) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
         " xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
         " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
         " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
         " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">"
         "<s:Header>"
         "<a:Action s:mustUnderstand=\"1\">"
         "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
         "<a:MessageID>" +
         messageId +
         "</a:MessageID>"
         "<a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
         "</s:Header>"
         "<s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types></d:Probe>"
         "</s:Body></s:Envelope>";
}

}  // namespace zebplus::detail
