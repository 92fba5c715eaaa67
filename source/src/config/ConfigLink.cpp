/*
 * Passes a job's calls on to the zebplus library. Address changes and broadcast commands go out by
 * MAC through static scanner functions, while openClient gives each caller a client of its own.
 * Exceptions from making a client or sending on it end here as null or false; the two broadcast
 * calls let theirs through.
 */
#include "source/src/config/ConfigLink.h"

#include "protocol/connection/ZebClient.h"
#include "protocol/discovery/NetworkScanner.h"
#include "protocol/packet/Exception.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/runtime/System.h"

namespace lanvo {

namespace {

// Network-order IPv4 number of an address; 0 for unset and for anything not IPv4.
unsigned long networkOrder(const IpAddress& address) {
  // s_addr is already in network byte order, so it is passed on without htonl.
  return address.isIPv4() ? address.ipv4().sin_addr.s_addr : 0;
}

class SystemClient : public ConfigLink::Client {
 public:
  SystemClient(const std::string& url, bool plainLoginAllowed) : client_(url.c_str(), 0, 0) {
    // Set each time: the connection outlives the run, the permission does not.
    client_.setPlainLoginAllowed(plainLoginAllowed);
  }
  bool sendRequest(int timeoutMs, unsigned long command, zebplus::ZebOutputStream& payload,
                   zebplus::ResponseCallback callback, void* ctx) override {
    try {
      client_.sendRequest(timeoutMs, command, payload, callback, ctx);
      return true;
    } catch (zebplus::Exception*) {
      // The library throws exceptions as pointers, so a handler for a reference would not match
      // them.
      return false;
    }
  }

 private:
  zebplus::ZebClient client_;
};

class SystemLink : public ConfigLink {
 public:
  void setIpAddress(const MacAddress& mac, const IpAddress& address, const IpAddress& mask,
                    const IpAddress& gateway) override {
    zebplus::NetworkScanner::setIpAddress(mac.bytes().data(), networkOrder(address),
                                          networkOrder(mask), networkOrder(gateway));
  }
  void setCommand(const MacAddress& mac, unsigned short command,
                  zebplus::ZebOutputStream& payload) override {
    zebplus::NetworkScanner::setCommand(mac.bytes().data(), command, payload);
  }
  std::unique_ptr<Client> openClient(const std::string& url, bool plainLoginAllowed) override {
    try {
      return std::make_unique<SystemClient>(url, plainLoginAllowed);
    } catch (zebplus::Exception*) {
      return nullptr;
    }
  }
  void unregisterCallback(zebplus::ResponseCallback callback, void* ctx) override {
    zebplus::System::unregisterCallback(callback, ctx);
  }
};

}  // namespace

ConfigLink& ConfigLink::system() {
  // Initialised once, on the first call, even when several threads arrive together. The object has
  // no fields, so its callers share no state through it.
  static SystemLink link;
  return link;
}

}  // namespace lanvo
