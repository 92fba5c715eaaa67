#pragma once
// Test fixture pieces: a private registry in a temporary folder, and files made unwritable
// for real (we run as root, who ignores mode bits, so the immutable attribute is used).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace lanvo::test {

// Sets or clears the immutable attribute of a file or folder; false when the file system
// refuses.
inline bool setImmutable(const std::string& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// A temporary folder that is removed, immutable entries included, at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lanvo-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      setImmutable(it->path().string(), false);
    setImmutable(path_, false);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Points both registry roots into a fresh temporary folder for the life of the object.
class TempRegistry {
 public:
  TempRegistry() {
    machine_ = dir_.path() + "/machine";
    user_ = dir_.path() + "/user";
    ::setenv("LANVO_REGISTRY_MACHINE", machine_.c_str(), 1);
    ::setenv("LANVO_REGISTRY_USER", user_.c_str(), 1);
  }
  ~TempRegistry() {
    ::unsetenv("LANVO_REGISTRY_MACHINE");
    ::unsetenv("LANVO_REGISTRY_USER");
  }
  const std::string& machine() const { return machine_; }
  const std::string& user() const { return user_; }
  const std::string& base() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string machine_, user_;
};

}  // namespace lanvo::test
