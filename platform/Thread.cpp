/*
 * Runs a callable on a detached thread that names itself first and owns its copy of the name; a
 * refused thread becomes false.
 */
#include "platform/Thread.h"

#include <pthread.h>

#include <string>
#include <system_error>

namespace platform::thread {

bool startDetached(const char* name, std::function<void()> body) {
  try {
    std::thread t([n = std::string(name ? name : ""), body = std::move(body)] {
      if (!n.empty()) pthread_setname_np(pthread_self(), n.substr(0, 15).c_str());
      body();
    });
    t.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace platform::thread
