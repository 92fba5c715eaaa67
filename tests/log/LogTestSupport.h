#pragma once
// Helpers shared by the log tests: local wall times, a scratch folder, a registry key in
// memory and file reading.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/LocalTime.h"
#include "platform/Registry.h"
#include "protocol/log/WallClock.h"

namespace logtest {

// The wall time of a local date and time, so that expectations hold in any time zone.
inline zebplus::detail::WallTime localTime(int y, int mo, int d, int h = 12, int mi = 0, int s = 0,
                                           int ms = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(platform::localtime::fromLocal(tm)) +
         std::chrono::milliseconds(ms);
}

// A fresh folder below the system's temporary folder, removed with its contents at the end.
class ScratchDir {
 public:
  ScratchDir() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("lanvo-log-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The library's registry key with the values a test puts in.
class MemoryKey : public platform::registry::Key {
 public:
  void putString(const std::string& name, const std::string& text) {
    values_[name] = {platform::registry::ValueType::String, text, 0};
  }
  void putDWord(const std::string& name, std::uint32_t v) {
    values_[name] = {platform::registry::ValueType::DWord, {}, v};
  }
  bool writable() const override { return false; }
  std::optional<platform::registry::Value> query(std::string_view name) const override {
    auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  bool setString(std::string_view, std::string_view) override { return false; }
  bool setDWord(std::string_view, std::uint32_t) override { return false; }
  bool deleteValue(std::string_view) override { return false; }
  std::vector<std::string> subkeys() const override { return {}; }

 private:
  std::map<std::string, platform::registry::Value> values_;
};

}  // namespace logtest
