#include "protocol/log/LogSettings.h"

#include "platform/Registry.h"

namespace zebplus::detail {
namespace {

constexpr const char* kDefaultFilter = ".";
// The registry value holds at most 2048 bytes with its terminator.
constexpr std::size_t kMaxRegistryPath = 2047;

}  // namespace

LogSettings::LogSettings() {
  filterText_ = kDefaultFilter;
  compile(kDefaultFilter, filter_);
}

bool LogSettings::compile(const char* pattern, std::regex& out) {
  try {
    out = std::regex(pattern, std::regex::ECMAScript);
    return true;
  } catch (const std::regex_error&) {
    return false;
  }
}

bool LogSettings::applyRegistry(const platform::registry::Key& key) {
  using platform::registry::ValueType;
  bool taken = false;
  if (auto v = key.query("ZebpLogRetentionTime"); v && v->type == ValueType::DWord) {
    retention_ = static_cast<int>(v->dword);
    retentionFixed_ = true;
    taken = true;
  }
  if (auto v = key.query("ZebpLogPath"); v && v->type == ValueType::String && !v->text.empty()) {
    directory_ = v->text.substr(0, kMaxRegistryPath);
    directoryFixed_ = true;
    taken = true;
  }
  if (auto v = key.query("ZebpLogFilter"); v && v->type == ValueType::String && !v->text.empty()) {
    std::regex re;
    if (compile(v->text.c_str(), re)) {
      filter_ = std::move(re);
      filterText_ = v->text;
      filterFixed_ = true;
      taken = true;
    }
  }
  return taken;
}

LogSettings::Result LogSettings::setDirectory(const char* dir) {
  if (directoryFixed_) return FixedByRegistry;
  // An empty text would put the logs at the file-system root; it means "off" like null.
  directory_ = dir ? dir : "";
  return Applied;
}

LogSettings::Result LogSettings::setRetention(int days) {
  if (retentionFixed_) return FixedByRegistry;
  retention_ = days;
  return Applied;
}

LogSettings::Result LogSettings::setFilter(const char* pattern) {
  if (filterFixed_) return FixedByRegistry;
  if (!pattern) pattern = kDefaultFilter;
  std::regex re;
  if (!compile(pattern, re)) return InvalidPattern;
  filter_ = std::move(re);
  filterText_ = pattern;
  return Applied;
}

bool LogSettings::matches(std::string_view url) const {
  try {
    return std::regex_search(url.begin(), url.end(), filter_);
  } catch (const std::regex_error&) {
    return false;  // a pattern too complex for this text: no file rather than a throw
  }
}

}  // namespace zebplus::detail
