// The HTTP tunnel request on a real socket (loopback only): it reaches the device whole and
// before the registration, also when it is far larger than what one send takes.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "protocol/connection/ZebClient.h"
#include "protocol/transport/TunnelRequest.h"

namespace {

TEST(TunnelRequest, GoesOutWholeBeforeTheRegistration) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, ::listen(listener, 1));
  socklen_t length = sizeof address;
  ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));

  // The host text is everything up to the port, so a long one makes a request of megabytes;
  // more than the 4 MiB a TCP send buffer grows to by default, so one send cannot take it.
  // The address is still 127.0.0.1.
  const std::string host = "127.0.0.1" + std::string(5 << 20, 'x');
  const std::string expected = zebplus::detail::tunnelRequest(host, "mavu", "");
  // The registration waits behind the request: give it time for megabytes under a sanitizer.
  zebplus::ZebClient::setConnectTimeout(60000);
  zebplus::ZebClient client(
      ("http://" + host + ":" + std::to_string(ntohs(address.sin_port))).c_str());
  client.connect();

  int device = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(device, 0);
  timeval limit{30, 0};  // copies of megabytes are slow under the thread sanitizer
  ::setsockopt(device, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::this_thread::sleep_for(
      std::chrono::milliseconds(200));  // the client's first send fills its buffer
  std::string got;
  std::vector<char> buffer(1 << 16);
  while (got.size() < expected.size() + 4) {
    ssize_t n = ::recv(device, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    got.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ASSERT_GE(got.size(), expected.size() + 4)
      << "the request stopped after " << got.size() << " of " << expected.size() << " bytes";
  EXPECT_TRUE(got.compare(0, expected.size(), expected) == 0) << "the request is not whole";
  EXPECT_EQ(
      3, static_cast<unsigned char>(got[expected.size()]));  // then the registration's TPKT frame
  ::close(device);
  ::close(listener);
}

}  // namespace
