// Whole-file replacement through a unique temporary file; see ReplaceFile.h.
#include "platform/ReplaceFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"

namespace platform {
namespace {

// The file a save should replace: the path itself, or the regular file a symbolic link (or a
// chain of them) leads to, so that the link stays a link. False with errno for a link that
// leads nowhere or to something other than a regular file.
bool resolveTarget(const std::string& path, std::string& target) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    target = path;
    return true;
  }
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  target = real;
  ::free(real);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  return true;
}

}  // namespace

bool replaceFile(const std::string& path, std::string_view bytes, int& error) {
  std::string target;
  if (!resolveTarget(path, target)) {
    error = errno;
    return false;
  }
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  auto fail = [&](bool open) {
    error = errno;
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  mode_t mode;
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
    // The group too (a shared project folder's group); a group the user is not in cannot
    // be given, and then the file is left in the user's group as any new file would be.
    if (old.st_gid != ::getegid() && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
      mode &= ~static_cast<mode_t>(S_ISGID);
  } else {
    mode = 0666 & ~files::currentUmask();
  }
  // After the group: chown clears the set-ID bits.
  if (::fchmod(fd, mode) != 0) return fail(true);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(true);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(true);
  if (::close(fd) != 0) return fail(false);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(false);
  return true;
}

}  // namespace platform
