/*
 * Expired folders are removed in two passes: the directory is listed to the end while expired
 * paths are collected, and only then does deletion start, so no iterator walks a directory that is
 * being changed. The name test comes first, so entries that are no dates cost no file-system
 * query. The file-system calls take error codes instead of throwing, so one entry that cannot be
 * read or deleted does not stop the others.
 */
#include "protocol/log/LogEraser.h"

#include <chrono>
#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/LocalTime.h"

namespace zebplus::detail {
namespace fs = std::filesystem;
namespace {

bool digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Does no checking of its own: callers pass at most four characters that `digits` has accepted, so
// the result stays within 9999.
int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// Deletes what it can below `dir` and then `dir` itself; failures are skipped.
void removeTree(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> children;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    children.push_back(it->path());
  }
  for (const fs::path& child : children) {
    std::error_code sec;
    fs::file_status st = fs::symlink_status(child, sec);
    if (!sec && fs::is_directory(st)) {
      removeTree(child);
    } else {
      fs::remove(child, sec);
    }
  }
  fs::remove(dir, ec);
}

}  // namespace

bool parseDayFolderName(std::string_view name, int& year, int& month, int& day) {
  if (name.size() != 10 || name[4] != '-' || name[7] != '-') return false;
  if (!digits(name.substr(0, 4)) || !digits(name.substr(5, 2)) || !digits(name.substr(8, 2)))
    return false;
  year = number(name.substr(0, 4));
  month = number(name.substr(5, 2));
  day = number(name.substr(8, 2));
  // The outputs are already overwritten when this test fails. The day is not compared with the
  // month's length, so 2026-02-31 passes here.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

int eraseExpiredDayFolders(const fs::path& directory, int retentionDays, WallTime now) {
  if (directory.empty() || retentionDays <= 0) return 0;
  const std::int64_t nowSecs =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // Age counts from the start of the folder's day, so the extra day gives even its last lines the
  // full retention: retention 1 yields 172,800 seconds. Widening before the addition keeps the
  // largest int from overflowing.
  const std::int64_t limit = (static_cast<std::int64_t>(retentionDays) + 1) * 86400;

  std::vector<fs::path> expired;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    int y = 0, m = 0, d = 0;
    if (!parseDayFolderName(it->path().filename().string(), y, m, d)) continue;
    std::error_code sec;
    if (!fs::is_directory(it->symlink_status(sec)) || sec) continue;
    std::time_t midnight = platform::localtime::localMidnight(y, m, d);
    if (midnight == static_cast<std::time_t>(-1)) continue;
    if (nowSecs - static_cast<std::int64_t>(midnight) >= limit) expired.push_back(it->path());
  }
  for (const fs::path& dir : expired) removeTree(dir);
  return static_cast<int>(expired.size());
}

}  // namespace zebplus::detail
