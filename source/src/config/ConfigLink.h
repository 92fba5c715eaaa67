#pragma once
// ConfigLink: everything a configuration job sends to a device, behind one interface.
//
// The jobs talk to the devices through the discovery library's broadcast commands (by MAC
// address) and through a ZEB+ client per device. `ConfigLink::system()` is that real path;
// tests hand a recording link to the manager instead, so the job rules run without a network.
// The system link may be used from any thread; the jobs use it from the GUI thread.
#include <memory>
#include <string>

#include "protocol/packet/ResponseCallback.h"
#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"

namespace zebplus {
class ZebOutputStream;
}

namespace lanvo {

class ConfigLink {
 public:
  // One device connection (a zebplus::ZebClient for the system link).
  class Client {
   public:
    virtual ~Client() = default;
    // Asynchronous request; the reply, a device error or a local error (time-out, failed
    // connection) reaches callback(ctx) once, on the library's worker thread. False when the
    // request could not be sent at all (no callback will come).
    virtual bool sendRequest(int timeoutMs, unsigned long command,
                             zebplus::ZebOutputStream& payload, zebplus::ResponseCallback callback,
                             void* ctx) = 0;
  };

  virtual ~ConfigLink() = default;

  // New address, mask and gateway to the device with `mac` (unset gateway: 0).
  virtual void setIpAddress(const MacAddress& mac, const IpAddress& address, const IpAddress& mask,
                            const IpAddress& gateway) = 0;
  // A broadcast command with its payload to the device with `mac`.
  virtual void setCommand(const MacAddress& mac, unsigned short command,
                          zebplus::ZebOutputStream& payload) = 0;
  // A client for the URL text (session id 0, num 0); null when none can be made. Its login
  // carries the URL's password in plain text only with `plainLoginAllowed`.
  virtual std::unique_ptr<Client> openClient(const std::string& url, bool plainLoginAllowed) = 0;
  // After this no callback for ctx runs or will run (waits for one running now).
  virtual void unregisterCallback(zebplus::ResponseCallback callback, void* ctx) = 0;

  // The real link: NetworkScanner, ZebClient and System of zebplus.
  static ConfigLink& system();
};

}  // namespace lanvo
