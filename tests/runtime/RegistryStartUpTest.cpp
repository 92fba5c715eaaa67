// The values under HKLM\Software\Tovrin\Nivex are read once, at start-up.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Registry.h"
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

TEST(RegistryStartUp, ValuesAreAppliedAndLogSettingsFixed) {
  char tmpl[] = "/tmp/lanvo-runtime-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  const fs::path root = tmpl;
  setenv("LANVO_REGISTRY_MACHINE", (root / "registry").c_str(), 1);
  const fs::path logs = root / "logs";
  fs::create_directories(logs);
  {
    using platform::registry::Key;
    auto key = Key::create(platform::registry::Root::LocalMachine, "Software\\Tovrin\\Nivex");
    ASSERT_NE(nullptr, key);
    ASSERT_TRUE(key->setDWord("NoTcpLimits", 0));
    ASSERT_TRUE(key->setDWord("UdpPortBase", 0x10000 + 47100));  // only the low 16 bits count
    ASSERT_TRUE(key->setString("ZebpLogPath", logs.string()));
    ASSERT_TRUE(key->setString("ZebpLogFilter", "10\\.1\\."));
    ASSERT_TRUE(key->setDWord("ZebpLogRetentionTime", 0));
  }

  Runtime& rt = Runtime::instance();  // start-up happens here
  {
    std::lock_guard<LibraryLock> hold(rt.lock());
    EXPECT_FALSE(rt.noTcpLimits());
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
  fs::remove_all(root);
}

}  // namespace
