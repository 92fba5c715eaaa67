// Whole-file replacement through a unique temporary file; see ReplaceFile.h.
#include "platform/ReplaceFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace platform {
namespace {

// Read, not set and restored: umask() would change it for every thread for a moment.
mode_t currentUmask() {
  // The kernel gives the mask as text: for "Umask:" followed by a tab and 0022, substr(6) drops
  // the label, stoul skips the tab and base 8 yields 022.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
  // Reached when /proc cannot be read or has no such line.
  return 022;
}

}  // namespace

bool replaceFile(const std::string& path, std::string_view bytes, int& error) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  // errno is saved first because close and unlink may overwrite it; the flag tells whether fd
  // still has to be closed.
  auto fail = [&](bool open) {
    error = errno;
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  mode_t mode;
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    // With a umask of 022 this gives 0644.
    mode = 0666 & ~currentUmask();
  }
  if (::fchmod(fd, mode) != 0) return fail(true);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // Nothing was written, so the same offset is tried again.
      if (errno == EINTR) continue;
      return fail(true);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(true);
  // Linux releases the descriptor even when close fails, so closing it again could hit another
  // thread's file.
  if (::close(fd) != 0) return fail(false);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(false);
  return true;
}

}  // namespace platform
