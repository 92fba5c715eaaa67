#pragma once
// The client connection to one device over TCP (port 1756, or the HTTP tunnel of its web
// port): URL, name resolution, connect (with the ICMP poke and connect deferral where TCP
// connects are limited), registration, the send hand-out, the TPKT receive path, the
// keep-alive answer, subscription updates and the live check. The transport-independent
// core (queues, reply matching, time-outs, subscribers) is `Connection`.
//
// Library-internal: made by `ZebClient` for every URL text other than the pseudo-connection
// "127.1.1.1", kept by the runtime for the life of the process. Every member expects the
// library lock held; the worker thread drives completions, the tick and name resolution.
//
// States: 0 idle, 1 resolving, 2 waiting (poke sent or connect deferred), 3 poke answered,
// 5 connect issued, 7 connected and registering (only the registration leaves), 8
// registered, 9 failed (the URL cannot be used; every request fails with InvalidAddress).
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/connection/Connection.h"
#include "protocol/packet/FragmentJoiner.h"
#include "protocol/transport/TpktReader.h"
#include "protocol/transport/Url.h"

namespace zebplus::detail {

class TcpConnection final : public Connection {
 public:
  static constexpr int kMaxBatch = 8;           // packets per gathered send once registered
  static constexpr int kReceiveBuffer = 16384;  // staging area of the TCP receive
  static constexpr std::uint64_t kAddressValidMs = 600000;  // a resolved name is kept 10 min
  static constexpr std::uint32_t kLiveCheck = 0x002F1030;
  static constexpr std::uint32_t kKeepAliveAnswer = 0x002F0830;

  // Parses the URL. An unusable one (bad IPv6 text, no host, bad port, "https", or the
  // local pseudo-address 127.1.1.1 as host) makes the connection failed from the start.
  explicit TcpConnection(std::string url);
  ~TcpConnection() override;

  // Starts connecting when idle (states 0-4 continue; others do nothing).
  void connect();

  std::uint16_t clientId() const { return clientId_; }
  int privilegeLevel() const { return privilege_; }
  bool encrypted() const { return url_.rfind("https", 0) == 0; }
  bool tunnel() const { return tunnel_; }
  const Url& parsed() const { return parsed_; }
  // Live-check interval in ms (0: off).
  void setLiveCheckInterval(int ms) { liveCheckMs_ = ms; }
  int liveCheckInterval() const { return liveCheckMs_; }
  bool deferralWanted() const { return deferralWanted_; }
  // Whether a login may carry a password in plain text (a device without challenges asks for
  // that). Off by default: anyone on the network can read it, and a host that merely claims a
  // device's MAC would ask for exactly that. A login without a password is always allowed.
  void setPlainLoginAllowed(bool allowed) { plainLoginAllowed_ = allowed; }

  // --- transport steps -----------------------------------------------------------------------
  void onCompletion(const platform::Completion& completion) override;
  void startConnecting() override { connect(); }
  void countDownConnectDelay(int elapsed) override;
  void liveCheck() override;
  void handOut() override;
  void leftSent(const ZebPacket* packet) override;
  void keepAliveReceived() override;
  void subscriptionsChanged() override;
  void resolved(int error, const sockaddr_storage& address, socklen_t length) override;
  std::string hostToResolve() const override { return parsed_.host; }
  bool echoReplyFrom(std::uint32_t address) override;

  // Feeds received stream bytes as if a receive had completed with them (the fuzz target
  // drives the receive path this way; the socket path calls it too). Stops at a framing
  // error (the connection closes) or when a callback closed the connection.
  void feed(const unsigned char* data, std::size_t length);

  // The library's registration handler (context: the connection).
  static void onRegistrationReply(void* ctx, const ZebHeader& header, ZebInputStream& payload);

 private:
  void tearDown() override;
  void connectStep();
  void stepTowardsConnect();
  void openSocket();
  void connected();
  void sendTunnelRequest();
  void sendCompleted();
  void received(int bytes);
  void armReceive();
  void sendLogin(bool challengeResponse, const std::string& challenge);
  void registrationReply(const ZebHeader& header, ZebInputStream& payload);
  // `refused`: the device answered with an error (wrong user or password, registration
  // refused), so the waiting requests fail with LoginRefused rather than as reset.
  void registrationFailed(bool refused = false);
  // The login would carry the password in plain text and that is not allowed: nothing is
  // sent, the connection closes and the waiting requests fail with PlainLoginRefused.
  void plainLoginRefused();
  bool plainLoginPermitted() const { return plainLoginAllowed_ || parsed_.password.empty(); }
  void learnOwnAddress();
  static void onLiveCheckReply(void* ctx, const ZebHeader& header, ZebInputStream& payload);
  int lastAddressByte() const;

  Url parsed_;
  bool plainLoginAllowed_ = false;
  bool byName_ = false;  // the host is a name: the address comes from the resolver
  bool addressKnown_ = false;
  std::uint64_t addressValidUntil_ = 0;
  bool tunnel_ = false;
  std::uint16_t clientId_ = 0;
  int privilege_ = 0;
  int liveCheckMs_ = 5000;
  int attempts_ = 0;
  int delayMs_ = 0;  // poke or deferral delay, 0 when none runs
  bool deferralWanted_ = false;
  bool inConnectStep_ = false;
  int pendingAtStart_ = 0;
  std::uint64_t generation_ = 0;  // counts closes: a callback may close the link under us

  bool sending_ = false;
  std::vector<unsigned char> sendBuffer_;
  std::vector<ZebPacket*> inFlight_;
  std::unique_ptr<unsigned char[]> receiveBuffer_;
  TpktReader reader_;
  FragmentJoiner joiner_;
};

}  // namespace zebplus::detail
