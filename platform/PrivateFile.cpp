/*
 * Opens the path once and does the checks and the reading through that one descriptor, which Fd
 * closes on every return. The result starts as Unreadable, so failed system calls only fill in the
 * message, while refusals set a status of their own. The line is handed over together with Ok at
 * the very end, so a read that fails midway returns no partial text.
 */
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

PrivateLine readPrivateFirstLine(const std::string& path, std::size_t maxBytes) {
  PrivateLine r;
  // Non-blocking, so that opening a FIFO does not wait for a writer; it is refused below.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.fd < 0) {
    r.message = "cannot read " + path + ": " + std::strerror(errno);
    return r;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) {
    r.message = "cannot read " + path + ": " + std::strerror(errno);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.status = PrivateLine::Status::NotAFile;
    r.message = path + " is not a regular file";
    return r;
  }
  // The first failing test picks the status: another user's file with mode 0640 reports
  // OpenToOthers, not NotOwned.
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    r.status = PrivateLine::Status::OpenToOthers;
    r.message = path + " is readable by other users";
    return r;
  }
  if (st.st_uid != ::geteuid()) {
    r.status = PrivateLine::Status::NotOwned;
    r.message = path + " belongs to another user";
    return r;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    r.status = PrivateLine::Status::WritableByOthers;
    r.message = path + " is writable by other users";
    return r;
  }
  std::string line;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.message = "cannot read " + path + ": " + std::strerror(errno);
      std::memset(buffer, 0, sizeof buffer);
      return r;
    }
    if (n == 0) break;
    const char* end =
        static_cast<const char*>(std::memchr(buffer, '\n', static_cast<std::size_t>(n)));
    const std::size_t take =
        end ? static_cast<std::size_t>(end - buffer) : static_cast<std::size_t>(n);
    // Keeps only what still fits: with maxBytes 600 and two full reads without a newline, the
    // first adds 512 bytes and the second 600 - 512 = 88. The inner min keeps the unsigned
    // subtraction from wrapping.
    line.append(buffer, std::min(take, maxBytes - std::min(maxBytes, line.size())));
    if (end || line.size() >= maxBytes) break;
  }
  std::memset(buffer, 0, sizeof buffer);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty file or an empty first line also arrives here, as Ok with an empty line.
  r.status = PrivateLine::Status::Ok;
  r.line = std::move(line);
  return r;
}

}  // namespace platform
