#pragma once
// Removal of old day folders from the log directory.
//
// A folder whose name is a date "YYYY-MM-DD" is removed with everything in it once at least
// (retention + 1) × 86,400 seconds have passed since that date's local midnight: with
// retention 7, on 2026-12-14 the folder 2026-12-06 goes and 2026-12-07 stays. Other entries,
// and files that cannot be deleted, are left alone. Symbolic links are removed as links and
// never followed, so nothing outside the log directory is touched. Runs on the `Logger`'s
// short-lived erase thread; the functions themselves are synchronous and lock-free.
#include <filesystem>
#include <string_view>

#include "protocol/log/WallClock.h"

namespace zebplus::detail {

// Reads a day-folder name "YYYY-MM-DD" (exactly that form, month 1-12, day 1-31).
bool parseDayFolderName(std::string_view name, int& year, int& month, int& day);

// Removes the expired day folders of `directory`; returns how many were removed.
int eraseExpiredDayFolders(const std::filesystem::path& directory, int retentionDays, WallTime now);

}  // namespace zebplus::detail
