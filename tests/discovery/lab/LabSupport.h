#pragma once
// Shared pieces of the discovery lab tests: a scan listener that records what it hears,
// the log directory the library writes to during the run, and the answers' fixtures.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "tests/TimeScale.h"
#include "tests/discovery/DiscoveryFixtures.h"

namespace discovery_test {

// Records raw datagrams and end-of-window notifications (empty payloads) of one listener.
struct Listener {
  std::mutex mu;
  std::condition_variable cv;
  int ends = 0;
  std::vector<std::vector<unsigned char>> raw;
  std::chrono::steady_clock::time_point lastEnd;

  static void callback(void* ctx, const zebplus::ZebHeader&, zebplus::ZebInputStream& in) {
    auto* self = static_cast<Listener*>(ctx);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(in.available()));
    if (!bytes.empty()) in.read(bytes.data(), static_cast<int>(bytes.size()));
    std::lock_guard<std::mutex> g(self->mu);
    if (bytes.empty()) {
      ++self->ends;
      self->lastEnd = std::chrono::steady_clock::now();
    } else {
      self->raw.push_back(std::move(bytes));
    }
    self->cv.notify_all();
  }

  // Whether `n` window ends were heard within `seconds` (stretched by LANVO_TEST_TIME_SCALE).
  bool waitEnds(int n, int seconds = 6) {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, lanvo::test::scaled(std::chrono::seconds(seconds)),
                       [&] { return ends >= n; });
  }
};

// All text the library logged so far under `dir`.
inline std::string readLogs(const std::filesystem::path& dir) {
  std::string all;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    std::ifstream f(it->path(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    all += s.str();
  }
  return all;
}

inline int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace discovery_test
