#include "tools/zebsim/OnvifMessages.h"

#include <cstdio>
#include <ctime>
#include <sstream>

#include "tools/zebsim/Address.h"

namespace zebsim {
namespace {

const char* kEnvelopeOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
    " xmlns:wsdd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
    " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
    " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
    " xmlns:ter=\"http://www.onvif.org/ver10/error\">";
const char* kEnvelopeClose = "</SOAP-ENV:Envelope>";
const char* kDiscoveryAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/";

// The text of the first element whose local name is `local` (any prefix, or none).
std::optional<std::string> elementText(const std::string& text, const std::string& local) {
  size_t at = 0;
  while ((at = text.find(local, at)) != std::string::npos) {
    const size_t start = at;
    at += local.size();
    if (start == 0) continue;
    const char before = text[start - 1];
    if (before != '<' && before != ':') continue;
    if (before == ':') {
      size_t lt = text.rfind('<', start);
      if (lt == std::string::npos || text.find_first_of(" >/", lt) < start) continue;
      if (lt + 1 < text.size() && text[lt + 1] == '/') continue;
    }
    if (at >= text.size() || (text[at] != '>' && text[at] != ' ')) continue;
    const size_t open = text.find('>', at);
    if (open == std::string::npos || text[open - 1] == '/') return std::string();
    const size_t close = text.find('<', open);
    if (close == std::string::npos) return std::nullopt;
    std::string value = text.substr(open + 1, close - open - 1);
    const char* space = " \t\r\n";
    const size_t first = value.find_first_not_of(space);
    if (first == std::string::npos) return std::string();
    return value.substr(first, value.find_last_not_of(space) - first + 1);
  }
  return std::nullopt;
}

std::string header(const std::string& action, const std::string& messageId,
                   const std::string& relatesTo, const std::string& to) {
  std::string h = "<SOAP-ENV:Header><wsa:MessageID>" + messageId + "</wsa:MessageID>";
  if (!relatesTo.empty()) h += "<wsa:RelatesTo>" + relatesTo + "</wsa:RelatesTo>";
  h += "<wsa:To SOAP-ENV:mustUnderstand=\"true\">" + to + "</wsa:To>";
  h += "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">" + std::string(kDiscoveryAction) + action +
       "</wsa:Action></SOAP-ENV:Header>";
  return h;
}

std::string fields(const Device& d, const std::string& endpoint) {
  return "<wsa:EndpointReference><wsa:Address>" + endpoint +
         "</wsa:Address></wsa:EndpointReference>"
         "<wsdd:Types>dn:NetworkVideoTransmitter tds:Device</wsdd:Types>"
         "<wsdd:Scopes>" +
         onvifScopes(d) + "</wsdd:Scopes><wsdd:XAddrs>" + onvifXAddr(d) +
         "</wsdd:XAddrs><wsdd:MetadataVersion>1</wsdd:MetadataVersion>";
}

std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<ProbeRequest> readProbe(const std::string& text) {
  // A Probe has a Probe element in its body and a MessageID to relate the answer to.
  if (text.find("Probe>") == std::string::npos && text.find("Probe ") == std::string::npos &&
      text.find("Probe/>") == std::string::npos)
    return std::nullopt;
  if (text.find("ProbeMatch") != std::string::npos) return std::nullopt;
  auto id = elementText(text, "MessageID");
  if (!id || id->empty()) return std::nullopt;
  ProbeRequest r;
  r.messageId = *id;
  if (auto types = elementText(text, "Types"); types && !types->empty()) {
    r.wantsDevice = false;
    std::istringstream words(*types);
    std::string word;
    while (words >> word) {
      const std::string local =
          word.substr(word.find(':') == std::string::npos ? 0 : word.find(':') + 1);
      if (local == "NetworkVideoTransmitter" || local == "Device") r.wantsDevice = true;
    }
  }
  return r;
}

std::string urlEncode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(char(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string onvifEndpoint(const Device& d) {
  char text[64];
  std::snprintf(text, sizeof text, "urn:uuid:7a656273-696d-4000-8000-%02x%02x%02x%02x%02x%02x",
                d.mac[0], d.mac[1], d.mac[2], d.mac[3], d.mac[4], d.mac[5]);
  return text;
}

std::string onvifXAddr(const Device& d) {
  return "http://" + formatIp(d.ip) + (d.httpPort == 80 ? "" : ":" + std::to_string(d.httpPort)) +
         kDeviceServicePath;
}

std::string onvifScopes(const Device& d) {
  return "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/Profile/Streaming "
         "onvif://www.onvif.org/name/" +
         urlEncode(d.name) + " onvif://www.onvif.org/hardware/" + urlEncode(d.typeGui);
}

std::string newMessageId(std::mt19937& rng) {
  char text[64];
  std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-4%03x-8%03x-%08x%04x", unsigned(rng()),
                unsigned(rng() & 0xFFFF), unsigned(rng() & 0xFFF), unsigned(rng() & 0xFFF),
                unsigned(rng()), unsigned(rng() & 0xFFFF));
  return text;
}

std::string probeMatch(const Device& d, const std::string& relatesTo, std::mt19937& rng) {
  return std::string(kEnvelopeOpen) +
         header("ProbeMatches", newMessageId(rng), relatesTo,
                "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous") +
         "<SOAP-ENV:Body><wsdd:ProbeMatches><wsdd:ProbeMatch>" + fields(d, onvifEndpoint(d)) +
         "</wsdd:ProbeMatch></wsdd:ProbeMatches></SOAP-ENV:Body>" + kEnvelopeClose;
}

std::string helloMessage(const Device& d, std::mt19937& rng) {
  return std::string(kEnvelopeOpen) +
         header("Hello", newMessageId(rng), "", "urn:schemas-xmlsoap-org:ws:2005:04:discovery") +
         "<SOAP-ENV:Body><wsdd:Hello>" + fields(d, onvifEndpoint(d)) +
         "</wsdd:Hello></SOAP-ENV:Body>" + kEnvelopeClose;
}

std::string byeMessage(const Device& d, std::mt19937& rng) {
  return std::string(kEnvelopeOpen) +
         header("Bye", newMessageId(rng), "", "urn:schemas-xmlsoap-org:ws:2005:04:discovery") +
         "<SOAP-ENV:Body><wsdd:Bye><wsa:EndpointReference><wsa:Address>" + onvifEndpoint(d) +
         "</wsa:Address></wsa:EndpointReference></wsdd:Bye></SOAP-ENV:Body>" + kEnvelopeClose;
}

std::string hostileProbeMatch(const Device& d, const std::string& kind,
                              const std::string& relatesTo, const std::string& forgedEndpoint,
                              std::mt19937& rng) {
  std::string honest = probeMatch(d, relatesTo, rng);
  if (kind == "huge") {
    // Far more than any answer needs, in one datagram (it fragments on the wire).
    honest.insert(honest.find("</SOAP-ENV:Body>"), std::string(60000, ' '));
    return honest;
  }
  if (kind == "malformed") return honest.substr(0, honest.size() / 2);
  if (kind == "laughs") {
    std::string dtd = "<!DOCTYPE SOAP-ENV:Envelope [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
      dtd += "<!ENTITY l" + std::to_string(i) + " \"";
      for (int j = 0; j < 10; ++j) dtd += "&l" + std::to_string(i - 1) + ";";
      dtd += "\">";
    }
    dtd += "]>";
    std::string body = honest;
    body.insert(body.find("?>") + 2, dtd);
    body.insert(body.find("</wsdd:Scopes>"), " onvif://www.onvif.org/name/&l9;");
    return body;
  }
  if (kind == "forged") {
    return std::string(kEnvelopeOpen) +
           header("ProbeMatches", newMessageId(rng), relatesTo,
                  "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous") +
           "<SOAP-ENV:Body><wsdd:ProbeMatches><wsdd:ProbeMatch>" + fields(d, forgedEndpoint) +
           "</wsdd:ProbeMatch></wsdd:ProbeMatches></SOAP-ENV:Body>" + kEnvelopeClose;
  }
  return honest;
}

std::string deviceServiceAnswer(const Device& d, const std::string& request, int64_t now,
                                bool& fault, std::string& operation) {
  fault = false;
  const char* ops[] = {"GetSystemDateAndTime", "GetDeviceInformation", "GetHostname",
                       "GetCapabilities",      "GetServices",          "GetScopes"};
  operation.clear();
  for (const char* op : ops)
    if (elementText(request, op) ||
        request.find(std::string(":") + op + "/>") != std::string::npos ||
        request.find(std::string("<") + op + "/>") != std::string::npos) {
      operation = op;
      break;
    }
  std::string body;
  const std::string xaddr = onvifXAddr(d);
  if (operation == "GetSystemDateAndTime") {
    std::time_t t = std::time_t(now);
    std::tm u{};
    gmtime_r(&t, &u);
    char date[512];
    std::snprintf(date, sizeof date,
                  "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
                  "<tt:DateTimeType>Manual</tt:DateTimeType><tt:DaylightSavings>false"
                  "</tt:DaylightSavings><tt:UTCDateTime><tt:Time><tt:Hour>%d</tt:Hour><tt:Minute>"
                  "%d</tt:Minute><tt:Second>%d</tt:Second></tt:Time><tt:Date><tt:Year>%d</tt:Year>"
                  "<tt:Month>%d</tt:Month><tt:Day>%d</tt:Day></tt:Date></tt:UTCDateTime>"
                  "</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>",
                  u.tm_hour, u.tm_min, u.tm_sec, u.tm_year + 1900, u.tm_mon + 1, u.tm_mday);
    body = date;
  } else if (operation == "GetDeviceInformation") {
    char serial[32];
    std::snprintf(serial, sizeof serial, "%08X%08X", d.serialHigh, d.serialLow);
    body =
        "<tds:GetDeviceInformationResponse><tds:Manufacturer>Lanvo lab</tds:Manufacturer>"
        "<tds:Model>" +
        xmlEscape(d.typeGui) + "</tds:Model><tds:FirmwareVersion>" + std::to_string(d.serialLow) +
        "</tds:FirmwareVersion><tds:SerialNumber>" + serial +
        "</tds:SerialNumber><tds:HardwareId>" + formatMac(d.mac) +
        "</tds:HardwareId></tds:GetDeviceInformationResponse>";
  } else if (operation == "GetHostname") {
    body =
        "<tds:GetHostnameResponse><tds:HostnameInformation><tt:FromDHCP>false</tt:FromDHCP>"
        "<tt:Name>" +
        xmlEscape(d.name) +
        "</tt:Name></tds:HostnameInformation>"
        "</tds:GetHostnameResponse>";
  } else if (operation == "GetCapabilities") {
    body = "<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device><tt:XAddr>" + xaddr +
           "</tt:XAddr></tt:Device></tds:Capabilities></tds:GetCapabilitiesResponse>";
  } else if (operation == "GetServices") {
    body =
        "<tds:GetServicesResponse><tds:Service><tds:Namespace>"
        "http://www.onvif.org/ver10/device/wsdl</tds:Namespace><tds:XAddr>" +
        xaddr +
        "</tds:XAddr><tds:Version><tt:Major>2</tt:Major><tt:Minor>0</tt:Minor></tds:Version>"
        "</tds:Service></tds:GetServicesResponse>";
  } else if (operation == "GetScopes") {
    body = "<tds:GetScopesResponse>";
    std::istringstream words(onvifScopes(d));
    std::string scope;
    while (words >> scope)
      body += "<tds:Scopes><tt:ScopeDef>Fixed</tt:ScopeDef><tt:ScopeItem>" + scope +
              "</tt:ScopeItem></tds:Scopes>";
    body += "</tds:GetScopesResponse>";
  } else {
    fault = true;
    body =
        "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver</SOAP-ENV:Value>"
        "<SOAP-ENV:Subcode><SOAP-ENV:Value>ter:ActionNotSupported</SOAP-ENV:Value>"
        "</SOAP-ENV:Subcode></SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">"
        "Not offered by this device</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>";
  }
  return std::string(kEnvelopeOpen) + "<SOAP-ENV:Body>" + body + "</SOAP-ENV:Body>" +
         kEnvelopeClose;
}

}  // namespace zebsim
