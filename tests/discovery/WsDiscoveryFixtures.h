/*
 * Builds WS-Discovery datagrams as plain strings, so that the tests can feed a reader without a
 * network. A WsdDevice holds the values of one camera; wsdFields turns them into elements, and
 * probeMatches and hello wrap these in a body that wsdEnvelope closes into a SOAP message. A Bye
 * needs only the endpoint and skips the device. Values are put in unescaped, so a test can also
 * place broken or oversized content, and text meant to be valid must already be XML-safe.
 */
#pragma once
// WS-Discovery datagrams for the tests of the ONVIF scan: ProbeMatches, Hello and Bye as
// cameras send them, with the prefixes chosen by the test (the reader must go by namespace).
#include <string>
#include <vector>

namespace discovery_test {

// The defaults describe one complete camera, so a test sets only the field it is about.
struct WsdDevice {
  std::string endpoint = "urn:uuid:5f5a69c2-e0ae-504f-829b-00000000a001";
  std::string scopes =
      "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/Gate%20Cam "
      "onvif://www.onvif.org/hardware/NVX%20Dome%202100";
  std::string xaddrs = "http://10.77.1.1/onvif/device_service";
  std::string types = "dn:NetworkVideoTransmitter tds:Device";
  int metadataVersion = 1;
};

// Only the prefixes vary; the namespace URIs are fixed. Header and body must already use the same
// three prefixes, since these are declared here on the root element and nowhere else.
inline std::string wsdEnvelope(const std::string& header, const std::string& body,
                               const std::string& soap = "s", const std::string& wsa = "a",
                               const std::string& wsd = "d") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + soap + ":Envelope xmlns:" + soap +
         "=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:" + wsa +
         "=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" xmlns:" + wsd +
         "=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
         "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><" +
         soap + ":Header>" + header + "</" + soap + ":Header><" + soap + ":Body>" + body + "</" +
         soap + ":Body></" + soap + ":Envelope>";
}

// Gives a fragment with no declarations of its own: it is well-formed only inside an envelope
// built with the same wsa and wsd prefixes.
inline std::string wsdFields(const WsdDevice& d, const std::string& wsa = "a",
                             const std::string& wsd = "d") {
  return "<" + wsa + ":EndpointReference><" + wsa + ":Address>" + d.endpoint + "</" + wsa +
         ":Address></" + wsa + ":EndpointReference><" + wsd + ":Types>" + d.types + "</" + wsd +
         ":Types><" + wsd + ":Scopes>" + d.scopes + "</" + wsd + ":Scopes><" + wsd + ":XAddrs>" +
         d.xaddrs + "</" + wsd + ":XAddrs><" + wsd + ":MetadataVersion>" +
         std::to_string(d.metadataVersion) + "</" + wsd + ":MetadataVersion>";
}

// The message id is derived from relatesTo: "urn:uuid:p" gives "urn:uuid:m-urn:uuid:p", so a test
// can tell the two header fields apart. An empty device list gives a ProbeMatches element with no
// match in it.
inline std::string probeMatches(const std::string& relatesTo, const std::vector<WsdDevice>& devices,
                                const std::string& soap = "s", const std::string& wsa = "a",
                                const std::string& wsd = "d") {
  std::string body = "<" + wsd + ":ProbeMatches>";
  for (const WsdDevice& d : devices)
    body += "<" + wsd + ":ProbeMatch>" + wsdFields(d, wsa, wsd) + "</" + wsd + ":ProbeMatch>";
  body += "</" + wsd + ":ProbeMatches>";
  return wsdEnvelope("<" + wsa + ":MessageID>urn:uuid:m-" + relatesTo + "</" + wsa +
                         ":MessageID><" + wsa + ":RelatesTo>" + relatesTo + "</" + wsa +
                         ":RelatesTo><" + wsa +
                         ":Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</" +
                         wsa + ":Action>",
                     body, soap, wsa, wsd);
}

// The literal a and d prefixes rely on the defaults of wsdEnvelope and wsdFields. There is no
// RelatesTo, as a Hello answers no probe.
inline std::string hello(const WsdDevice& d) {
  return wsdEnvelope(
      "<a:MessageID>urn:uuid:hello</a:MessageID>"
      "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello</a:Action>",
      "<d:Hello>" + wsdFields(d) + "</d:Hello>");
}

inline std::string bye(const std::string& endpoint) {
  return wsdEnvelope(
      "<a:MessageID>urn:uuid:bye</a:MessageID>"
      "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Bye</a:Action>",
      "<d:Bye><a:EndpointReference><a:Address>" + endpoint +
          "</a:Address></a:EndpointReference></d:Bye>");
}

}  // namespace discovery_test
