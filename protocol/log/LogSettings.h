#pragma once
// The three logging settings (directory, retention in days, filter) and where they came from.
//
// A setting read from the registry at start-up is fixed: the application's setter for it is
// refused. Plain data with no lock of its own; the `Logger` guards it. Defaults: no directory
// (logging off), retention 0 (no day folders, nothing erased), filter "." (every URL).
#include <regex>
#include <string>
#include <string_view>

namespace platform::registry {
class Key;
}

namespace zebplus::detail {

class LogSettings {
 public:
  // Result of a setter; `Applied` is 0 so that it reads as the library's usual success value.
  enum Result : int {
    Applied = 0,
    FixedByRegistry = 1,  // the registry set this value at start-up; nothing changed
    InvalidPattern = 2,   // the filter is no valid ECMAScript expression; nothing changed
  };

  LogSettings();

  // Takes "ZebpLogRetentionTime" (DWORD), "ZebpLogPath" (string, up to 2047 characters) and
  // "ZebpLogFilter" (string) from the library's registry key; non-empty strings only. Each
  // value taken is fixed from then on. A filter that does not compile is ignored. Returns
  // true when any value was taken.
  bool applyRegistry(const platform::registry::Key& key);

  // Null or empty turns logging off.
  Result setDirectory(const char* dir);
  Result setRetention(int days);
  // Null restores the default ".".
  Result setFilter(const char* pattern);

  bool hasDirectory() const { return !directory_.empty(); }
  const std::string& directory() const { return directory_; }
  int retention() const { return retention_; }
  const std::string& filter() const { return filterText_; }

  // True when the filter occurs somewhere in `url` (a search, not a full match).
  bool matches(std::string_view url) const;

  bool directoryFixed() const { return directoryFixed_; }
  bool retentionFixed() const { return retentionFixed_; }
  bool filterFixed() const { return filterFixed_; }

 private:
  static bool compile(const char* pattern, std::regex& out);

  std::string directory_;
  int retention_ = 0;
  std::string filterText_;
  std::regex filter_;
  bool directoryFixed_ = false;
  bool retentionFixed_ = false;
  bool filterFixed_ = false;
};

}  // namespace zebplus::detail
