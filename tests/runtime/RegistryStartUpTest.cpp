// The values under HKLM\Software\Tovrin\Nivex are read once, at start-up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Registry.h"
#include "protocol/connection/Connection.h"
#include "platform/Socket.h"
#include "protocol/log/Logger.h"
#include "protocol/runtime/Runtime.h"
#include "protocol/runtime/System.h"
#include "RuntimeFixture.h"

namespace {

using zebplus::System;
using zebplus::detail::LibraryLock;
using zebplus::detail::Logger;
using zebplus::detail::Runtime;
namespace fs = std::filesystem;

// A connection waiting for the echo reply of its poke.
class PokedConnection : public zebplus::detail::Connection {
 public:
  using Connection::Connection;
  std::atomic<std::uint32_t> answeredBy{0};
  bool echoReplyFrom(std::uint32_t address) override {
    answeredBy = address;
    setState(kConnectDue);
    return true;
  }
};

std::string g_root;  // removed when the process ends

// Writes the library's registry values into a fresh machine root, once per process, before
// the runtime starts. Returns the temporary root.
const fs::path& prepareRegistry() {
  static const fs::path root = [] {
    char tmpl[] = "/tmp/lanvo-runtime-XXXXXX";
    if (!mkdtemp(tmpl)) return fs::path();
    const fs::path r = tmpl;
    g_root = r.string();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(g_root, ignored);
    });
    setenv("LANVO_REGISTRY_MACHINE", (r / "registry").c_str(), 1);
    fs::create_directories(r / "logs");
    using platform::registry::Key;
    auto key = Key::create(platform::registry::Root::LocalMachine, "Software\\Tovrin\\Nivex");
    if (!key) return fs::path();
    key->setDWord("NoTcpLimits", 0);
    key->setDWord("UdpPortBase", 0x10000 + 47100);  // only the low 16 bits count
    key->setString("ZebpLogPath", (r / "logs").string());
    key->setString("ZebpLogFilter", "10\\.1\\.");
    key->setDWord("ZebpLogRetentionTime", 0);
    key->setDWord("ZebpScanReceiveBuffer", 212992);
    return r;
  }();
  return root;
}

TEST(RegistryStartUp, ValuesAreAppliedAndLogSettingsFixed) {
  const fs::path& root = prepareRegistry();
  ASSERT_FALSE(root.empty());
  const fs::path logs = root / "logs";
  Runtime& rt = Runtime::instance();  // start-up happens here
  {
    std::lock_guard<LibraryLock> hold(rt.lock());
    EXPECT_FALSE(rt.noTcpLimits());
    EXPECT_EQ(212992, rt.scanReceiveBufferCap());
    // With NoTcpLimits 0 the poke socket is opened when the process may open one.
    if (geteuid() == 0) {
      EXPECT_TRUE(rt.icmpOpen());
    }
  }
  EXPECT_EQ(-1, System::setUdpPortBase(5000, 0));  // the registry set the base
  unsigned short port = 0;
  int fd = rt.getUdpSocket(AF_INET, 0, &port, false);
  EXPECT_EQ(47100, port);
  platform::socket::close(fd);

  Logger& log = Logger::process();
  EXPECT_EQ(logs.string(), log.directory());
  EXPECT_EQ("10\\.1\\.", log.filter());
  EXPECT_EQ(0, System::setLoggingDirectory("/tmp"));
  EXPECT_EQ(logs.string(), log.directory());  // fixed by the registry
  EXPECT_EQ(0, System::setLoggingFilter("."));
  EXPECT_EQ("10\\.1\\.", log.filter());

  // The application's log line goes to the general log.
  zebplus::ApplicationLogLine line{nullptr, "jobs %d of %d", 2, 5};
  EXPECT_EQ(0, System::getInfo(zebplus::InfoApplicationLog, &line));
  EXPECT_EQ(-1, System::getInfo(static_cast<zebplus::SystemInfo>(9)));
  bool found = false;
  for (const auto& entry : fs::recursive_directory_iterator(logs)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("app  jobs 2 of 5") != std::string::npos) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(RegistryStartUp, EchoReplyMovesTheWaitingConnectionOn) {
  ASSERT_FALSE(prepareRegistry().empty());
  Runtime& rt = Runtime::instance();
  PokedConnection* c;
  {
    std::lock_guard<LibraryLock> hold(rt.lock());
    if (!rt.icmpOpen()) GTEST_SKIP() << "no ICMP socket may be opened here";
    c = static_cast<PokedConnection*>(
        rt.addConnection(std::make_unique<PokedConnection>("zebp://127.0.0.1")));
    c->setState(zebplus::detail::Connection::kWaiting);
    rt.startWorker();
    ASSERT_TRUE(rt.poke(htonl(INADDR_LOOPBACK)));
  }
  ASSERT_TRUE(runtime_test::eventually([&] { return c->answeredBy.load() != 0; }));
  EXPECT_EQ(htonl(INADDR_LOOPBACK), c->answeredBy.load());
  std::lock_guard<LibraryLock> hold(rt.lock());
  EXPECT_EQ(zebplus::detail::Connection::kConnectDue, c->state());
}

}  // namespace
