#pragma once
// Fakes for the configuration-job tests: a clock the test moves, a link that records what a
// job sends (and lets the test answer its requests), and a scan made of device records.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "source/src/config/ConfigLink.h"

namespace lanvo::test {

// The monotonic clock, stopped at a time the test sets.
class TestClock {
 public:
  TestClock() {
    now_ = 1000000;
    platform::clock::setSource(&TestClock::read);
  }
  ~TestClock() { platform::clock::setSource(nullptr); }
  void set(std::uint64_t ms) { now_ = ms; }
  std::uint64_t now() const { return now_; }

 private:
  static std::uint64_t read() { return now_; }
  static inline std::uint64_t now_ = 0;
};

// One thing the link was asked to do, in order.
struct Sent {
  enum Kind { Address, Command, Open, Request, Unregister, ClientGone } kind = Address;
  MacAddress mac;
  std::string address, mask, gateway;  // Address
  unsigned short command = 0;          // Command
  std::string url;                     // Open, Request
  unsigned long word = 0;              // Request: command word
  std::vector<unsigned char> payload;  // Command, Request
  zebplus::ResponseCallback callback = nullptr;
  void* ctx = nullptr;
  bool answered = false;

  static Sent of(Kind kind, std::string url = {}) {
    Sent s;
    s.kind = kind;
    s.url = std::move(url);
    return s;
  }
};

class RecordingLink : public ConfigLink {
 public:
  std::vector<Sent> sent;
  bool refuseClients = false;

  class Client : public ConfigLink::Client {
   public:
    Client(RecordingLink& link, std::string url) : link_(link), url_(std::move(url)) {}
    ~Client() override { link_.sent.push_back(Sent::of(Sent::ClientGone, url_)); }
    bool sendRequest(int, unsigned long command, zebplus::ZebOutputStream& payload,
                     zebplus::ResponseCallback callback, void* ctx) override {
      Sent s = Sent::of(Sent::Request, url_);
      s.word = command;
      s.payload = bytes(payload);
      s.callback = callback;
      s.ctx = ctx;
      link_.sent.push_back(s);
      return true;
    }

   private:
    RecordingLink& link_;
    std::string url_;
  };

  static std::vector<unsigned char> bytes(zebplus::ZebOutputStream& s) {
    return std::vector<unsigned char>(s.getPayload(), s.getPayload() + s.size());
  }

  void setIpAddress(const MacAddress& mac, const IpAddress& a, const IpAddress& m,
                    const IpAddress& g) override {
    Sent s = Sent::of(Sent::Address);
    s.mac = mac;
    s.address = a.toString();
    s.mask = m.toString();
    s.gateway = g.toString();
    sent.push_back(s);
  }
  void setCommand(const MacAddress& mac, unsigned short command,
                  zebplus::ZebOutputStream& payload) override {
    Sent s = Sent::of(Sent::Command);
    s.mac = mac;
    s.command = command;
    s.payload = bytes(payload);
    sent.push_back(s);
  }
  std::unique_ptr<ConfigLink::Client> openClient(const std::string& url, bool) override {
    sent.push_back(Sent::of(Sent::Open, url));
    if (refuseClients) return nullptr;
    return std::make_unique<Client>(*this, url);
  }
  void unregisterCallback(zebplus::ResponseCallback callback, void* ctx) override {
    Sent s = Sent::of(Sent::Unregister);
    s.callback = callback;
    s.ctx = ctx;
    sent.push_back(s);
  }

  int count(Sent::Kind kind) const {
    int n = 0;
    for (const Sent& s : sent) n += s.kind == kind;
    return n;
  }
  std::vector<const Sent*> requests() const {
    std::vector<const Sent*> r;
    for (const Sent& s : sent)
      if (s.kind == Sent::Request) r.push_back(&s);
    return r;
  }
  // Answers the first unanswered request with this command word, as the worker thread would:
  // a reply (action 1), an error reply (action 3) or a local error (0xFF).
  bool answer(unsigned long word, unsigned char action, int errorCode = 0) {
    for (Sent& s : sent) {
      if (s.kind != Sent::Request || s.word != word || s.answered) continue;
      s.answered = true;
      zebplus::ZebHeader h(word, action, 1, 1, 0, 0);
      h.errorCode = errorCode;
      zebplus::ZebInputStream empty;
      s.callback(s.ctx, h, empty);
      return true;
    }
    return false;
  }
};

// A device as the scans report it.
struct ScanDevice {
  std::string mac = "00-1b-2c-00-00-01";
  std::string ip = "10.0.0.5";
  std::string mask = "255.255.255.0";
  std::string gateway = "10.0.0.1";
  int httpPort = 80;  // below 0: no HTTPPort element, as for a device known from its binary answer
  int dhcp = 0;
};

inline std::string scanXml(const ScanDevice& d) {
  char buf[1024];
  std::snprintf(
      buf, sizeof buf,
      "<?xml version=\"1.0\"?><root><device><friendlyName>Cam</friendlyName>"
      "<serialNumber>05000100:00010203</serialNumber><physAddress>%s</physAddress>"
      "<unitIPAddress>%s</unitIPAddress><unitSubnetMask>%s</unitSubnetMask>"
      "<unitGatewayIp>%s</unitGatewayIp><dhcp>%d</dhcp><ZEBPort>1756</ZEBPort>"
      "%s<HTTPSPort>443</HTTPSPort></device></root>",
      d.mac.c_str(), d.ip.c_str(), d.mask.c_str(), d.gateway.c_str(), d.dhcp,
      d.httpPort < 0 ? "" : ("<HTTPPort>" + std::to_string(d.httpPort) + "</HTTPPort>").c_str());
  return buf;
}

// The published scan the manager reads: the getDeviceInfo contract over device records.
struct RecordedScan {
  std::vector<ScanDevice> devices;
  int read(int index, char* buffer, int length) const {
    if (index < 0 || index >= static_cast<int>(devices.size())) return -1;
    const std::string t = scanXml(devices[static_cast<std::size_t>(index)]);
    const int n = std::min<int>(length, static_cast<int>(t.size()) + 1);
    std::memcpy(buffer, t.data(), static_cast<std::size_t>(n - 1));
    buffer[n - 1] = 0;
    return n;
  }
};

}  // namespace lanvo::test
