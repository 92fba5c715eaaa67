#pragma once
// Replaces a file's content as a whole or not at all, for documents a user saves (the CSV
// export). The bytes go to a temporary file that mkstemp makes beside the target (a unique
// name, so a file left by a crashed write never blocks the next one, and never through a
// planted link), are flushed to the disk, and the temporary file is then renamed over the
// target. On any failure the temporary file is removed and the target stays as it was.
//
// A file that existed keeps its permission bits and its group (when the user may give that
// group); a new one gets the permissions any new file would get (0666 less the umask), not
// mkstemp's private 0600. A symbolic link to a regular file is written through: the file it
// leads to is replaced and the link stays; a link that leads nowhere or to anything else is
// refused (ENOENT, EINVAL) rather than replaced by a file.
//
//   int error = 0;
//   if (!platform::replaceFile("/home/me/list.csv", text, error)) show(std::strerror(error));
#include <string>
#include <string_view>

namespace platform {

// False with the errno of the failed step in `error`.
bool replaceFile(const std::string& path, std::string_view bytes, int& error);

}  // namespace platform
