#pragma once
// Files the program writes for the user: the user's state folder and whole-or-nothing writes.
//
// `writeFileAtomically` puts the bytes into a temporary file beside the target and renames it
// over (or, without `replace`, links it to) the target only once everything is written and
// flushed; on any failure the temporary file is removed and the target is left as it was, so
// a reader never sees half a file. Errors come back as plain words with the system's reason.
// Thread-safe.
#include <string>
#include <string_view>

namespace platform::files {

// $XDG_STATE_HOME, or $HOME/.local/state when it is unset, empty or not absolute.
std::string stateHome();

// Creates `path` and every missing parent (mode 0700 for the new ones). True when it exists
// as a folder afterwards; false with the reason in `error`.
bool makeFolders(const std::string& path, std::string& error);

// The process's file-creation mask, read from /proc without changing it: setting and
// restoring it with umask() would change it for every thread for a moment, and a file that
// another thread creates then would get the wrong permissions. 022 when it cannot be read.
unsigned currentUmask();

// True when a file or folder is there.
bool exists(const std::string& path);

// See above. Without `replace`, an existing target is an error (EEXIST) and stays untouched.
bool writeFileAtomically(const std::string& path, std::string_view bytes, bool replace,
                         std::string& error);

}  // namespace platform::files
