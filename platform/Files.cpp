/*
 * Finds the state folder, creates chains of folders and writes files whole, turning failed system
 * calls into messages built from errno. A write takes its temporary file through a fixed order:
 * create, set permissions, write, flush, close, then give it the target's name. Later calls may
 * overwrite errno, so the write's failure paths build their text or save the number before
 * cleaning up.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {
namespace {

std::string because(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string stateHome() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // The XDG rules: a relative path is invalid and is ignored.
  if (state != nullptr && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] != '\0' ? home : "/root") + "/.local/state";
}

unsigned currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // stoul skips the tab after the label and reads octal, so "0022" gives 022 (18 in decimal).
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8) & 0777);
  return 022;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool makeFolders(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no folder given";
    return false;
  }
  // Each pass creates one more level: "/a/b" gives "/a", then "/a/b" once find returns npos.
  // EEXIST passes here even for a plain file, so the stat below decides.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = because("cannot create the folder " + part);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "cannot create the folder " + path + ": a file of that name is in the way";
    return false;
  }
  return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, bool replace,
                         std::string& error) {
  // Keeping the temporary file in the target's folder lets rename and link work, as neither
  // crosses file systems.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = because("cannot write " + path);
    return false;
  }
  auto fail = [&](const std::string& what) {
    error = because(what);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  // mkstemp makes the file private; the file gets the permissions any new file would get.
  if (::fchmod(fd, 0666 & ~currentUmask()) != 0) return fail("cannot write " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot write " + path);
  if (::close(fd) != 0) {
    error = because("cannot write " + path);
    ::unlink(temp.c_str());
    return false;
  }
  // link fails with EEXIST where rename would overwrite. After a successful link the file has two
  // names, so the temporary one is removed then too.
  const int placed =
      replace ? ::rename(temp.c_str(), path.c_str()) : ::link(temp.c_str(), path.c_str());
  const int placeErrno = errno;
  if (placed != 0 || !replace) ::unlink(temp.c_str());
  if (placed != 0) {
    errno = placeErrno;
    error = because("cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace platform::files
