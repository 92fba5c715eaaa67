/*
 * Keeps a registry tree on disk: a key is a folder, its subkeys are child folders with encoded
 * names, and its values share one file inside it. Key::open and Key::create split the backslash
 * path, choose the root folder and walk down by name regardless of case, then hand out a FileKey.
 * Changes to values all pass through FileKey::store, which reads the file, edits the list and
 * replaces the file as a whole under two locks. The connection key of a network interface is the
 * exception: it has no folder, and a read-only ConnectionKey answers for it from NetworkManager.
 */
#include "platform/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/NetworkManager.h"
#include "platform/detail/RegistryFile.h"

namespace platform::registry {
namespace {

using detail::NamedValue;
using detail::sameName;

// The leading dot keeps this file, and the temporary files written beside it, out of the folder
// scans in findChild and subkeys.
constexpr const char* kValuesFile = ".values";
constexpr std::string_view kConnectionBase =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// Guards read-modify-write of value files inside this process; the folder lock covers others.
std::mutex g_fileMutex;

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return (v && *v) ? std::string(v) : fallback;
}

std::string rootFolder(Root root) {
  if (root == Root::CurrentUser) {
    std::string base = envOr("LANVO_REGISTRY_USER", "");
    if (base.empty()) {
      // With only HOME=/home/me set, the current user's root becomes
      // /home/me/.config/lanvo/registry/HKCU.
      std::string config = envOr("XDG_CONFIG_HOME", "");
      if (config.empty()) config = envOr("HOME", "/root") + "/.config";
      base = config + "/lanvo/registry";
    }
    return base + "/HKCU";
  }
  std::string base = envOr("LANVO_REGISTRY_MACHINE", "/etc/lanvo/registry");
  switch (root) {
    case Root::ClassesRoot: return base + "/HKCR";
    case Root::CurrentConfig: return base + "/HKCC";
    case Root::Users: return base + "/HKU";
    // LocalMachine ends up here; CurrentUser has already returned above.
    default: return base + "/HKLM";
  }
}

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) parts.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The existing child folder of `dir` whose key name equals `name` regardless of case.
std::string findChild(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + detail::encodeKeyName(name);
  // The exact spelling is tried first, which saves the scan and decides between folders that
  // differ only in case. Without an exact match, the first one readdir delivers wins.
  if (isDirectory(exact)) return exact;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (sameName(detail::decodeKeyName(e->d_name), name)) {
      std::string candidate = dir + "/" + e->d_name;
      if (isDirectory(candidate)) {
        found = candidate;
        break;
      }
    }
  }
  ::closedir(d);
  return found;
}

bool canWrite(const std::string& path) {
  // AT_EACCESS tests the effective user, the one that later writes are judged by; plain access
  // would test the real user.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool readFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;  // no file: a key without values
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Writes `text` to a temporary file beside `path` and renames it over `path`.
bool writeFileAtomically(const std::string& dir, const std::string& path, const std::string& text) {
  // The temporary file has to be in the same folder, because rename cannot cross file systems. The
  // rename swaps the files in one step, so a reader gets either the old text or the new, not a
  // mixture.
  std::string tmp = dir + "/.values.XXXXXX";
  // mkstemp replaces the XXXXXX in place, so tmp holds the real file name from here on.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file with mode 0600, which would shut other users out of the values. The
  // fsync comes before the rename so that a crash does not leave the final name on unwritten data.
  ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  // close stands first in the expression so that it runs even when an earlier step failed.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Holds an exclusive lock on a key folder for one read-modify-write.
class FolderLock {
 public:
  // The lock is on the folder, not on the values file, because each store replaces that file: a
  // lock on the old one would not hold off a writer that opens the new one. flock is advisory and
  // binds only programs that take it too.
  explicit FolderLock(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    // Closing the descriptor also releases the lock.
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

class FileKey final : public Key {
 public:
  FileKey(std::string dir, bool writable) : dir_(std::move(dir)), writable_(writable) {}

  bool writable() const override { return writable_; }

  std::optional<Value> query(std::string_view name) const override {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    std::string text;
    // No folder lock is needed for reading, since writers replace the file in one step. An
    // unreadable file and a missing value both give nullopt.
    if (!readFile(valuesPath(), text)) return std::nullopt;
    for (NamedValue& nv : detail::parseValues(text))
      if (sameName(nv.name, name)) return std::move(nv.value);
    return std::nullopt;
  }

  bool setString(std::string_view name, std::string_view value) override {
    Value v;
    v.type = ValueType::String;
    v.text = std::string(value);
    return store(name, &v);
  }

  bool setDWord(std::string_view name, std::uint32_t value) override {
    Value v;
    v.type = ValueType::DWord;
    v.dword = value;
    return store(name, &v);
  }

  bool deleteValue(std::string_view name) override { return store(name, nullptr); }

  std::vector<std::string> subkeys() const override {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir_.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      if (isDirectory(dir_ + "/" + e->d_name)) names.push_back(detail::decodeKeyName(e->d_name));
    }
    ::closedir(d);
    // readdir returns names in no particular order; sorting gives callers a stable list.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string valuesPath() const { return dir_ + "/" + kValuesFile; }

  // Sets (value given) or deletes (nullptr) one value. Deleting a missing value fails.
  bool store(std::string_view name, const Value* value) {
    if (!writable_) return false;
    // Both locks are held from the read to the rename. Otherwise two writers could start from the
    // same text, and the later rename would undo the earlier change.
    std::lock_guard<std::mutex> lock(g_fileMutex);
    FolderLock folderLock(dir_);
    std::string text;
    if (!readFile(valuesPath(), text)) return false;
    std::vector<NamedValue> values = detail::parseValues(text);
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const NamedValue& nv) { return sameName(nv.name, name); });
    if (value) {
      // The stored spelling of the name is kept: setting "NAME" where "Name" exists changes only
      // its value.
      if (it != values.end()) it->value = *value;
      else values.push_back(NamedValue{std::string(name), *value});
    } else {
      if (it == values.end()) return false;
      values.erase(it);
    }
    return writeFileAtomically(dir_, valuesPath(), detail::formatValues(values));
  }

  std::string dir_;
  bool writable_;
};

// The read-only connection key of one network interface.
class ConnectionKey final : public Key {
 public:
  explicit ConnectionKey(std::string ifname) : ifname_(std::move(ifname)) {}

  bool writable() const override { return false; }

  std::optional<Value> query(std::string_view name) const override {
    // "Name" is the only value this key has; other names are reported as missing.
    if (!sameName(name, "Name")) return std::nullopt;
    Value v;
    v.type = ValueType::String;
    v.text = nm::deviceConnection(ifname_);
    // The interface name fills in when the device has no active connection or NetworkManager gives
    // no answer.
    if (v.text.empty()) v.text = ifname_;
    return v;
  }

  bool setString(std::string_view, std::string_view) override { return false; }
  bool setDWord(std::string_view, std::uint32_t) override { return false; }
  bool deleteValue(std::string_view) override { return false; }
  std::vector<std::string> subkeys() const override { return {}; }

 private:
  std::string ifname_;
};

// The interface named by `name` (exact, else regardless of case), "" when there is none.
std::string findInterface(const std::string& name) {
  // IF_NAMESIZE is 16 and includes the terminating zero, so a name has at most 15 characters.
  if (name.empty() || name.size() >= IF_NAMESIZE) return {};
  if (::if_nametoindex(name.c_str()) != 0) return name;
  std::string found;
  if (struct if_nameindex* list = ::if_nameindex()) {
    // The list ends with an entry whose index is 0 and whose name is null.
    for (struct if_nameindex* i = list; i->if_index != 0 && i->if_name; ++i) {
      if (sameName(i->if_name, name)) {
        found = i->if_name;
        break;
      }
    }
    ::if_freenameindex(list);
  }
  return found;
}

// When `parts` names an interface's connection key, the interface name; else nullopt.
std::optional<std::string> connectionKeyInterface(Root root,
                                                  const std::vector<std::string>& parts) {
  if (root != Root::LocalMachine) return std::nullopt;
  std::vector<std::string> base = splitPath(kConnectionBase);
  // The base path has five parts, so a connection key has seven: the base, the interface name at
  // index 5 and "Connection" at index 6.
  if (parts.size() != base.size() + 2 || !sameName(parts.back(), "Connection")) return std::nullopt;
  for (std::size_t i = 0; i < base.size(); ++i)
    if (!sameName(parts[i], base[i])) return std::nullopt;
  return parts[base.size()];
}

bool keyWritable(const std::string& dir) {
  std::string values = dir + "/" + kValuesFile;
  if (!canWrite(dir)) return false;
  // Replacing a file by rename needs write permission on the folder alone, so a write-protected
  // values file is respected only because of this test. A missing one is fine, as the first store
  // creates it.
  return ::access(values.c_str(), F_OK) != 0 || canWrite(values);
}

}  // namespace

std::unique_ptr<Key> Key::open(Root root, std::string_view path, bool writable) {
  std::vector<std::string> parts = splitPath(path);
  // This test comes before the disk is looked at, so a folder of the same path would not be used.
  if (std::optional<std::string> ifname = connectionKeyInterface(root, parts)) {
    if (writable) return nullptr;
    std::string real = findInterface(*ifname);
    if (real.empty()) return nullptr;
    return std::make_unique<ConnectionKey>(real);
  }
  std::string dir = rootFolder(root);
  if (!isDirectory(dir)) return nullptr;
  for (const std::string& part : parts) {
    dir = findChild(dir, part);
    if (dir.empty()) return nullptr;
  }
  // Missing write permission is reported here, at opening, instead of at the first attempt to set
  // a value.
  if (writable && !keyWritable(dir)) return nullptr;
  return std::make_unique<FileKey>(dir, writable);
}

std::unique_ptr<Key> Key::create(Root root, std::string_view path) {
  std::vector<std::string> parts = splitPath(path);
  if (connectionKeyInterface(root, parts)) return nullptr;
  std::string dir = rootFolder(root);
  // The root folder and its parents are made on demand, like every key below them.
  for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
    // For /etc/lanvo this tries /etc and then /etc/lanvo. Starting at position 1 skips the leading
    // slash, which would give an empty prefix.
    if (pos == dir.size() || dir[pos] == '/') {
      std::string prefix = dir.substr(0, pos);
      if (!isDirectory(prefix) && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
        return nullptr;
    }
  }
  for (const std::string& part : parts) {
    // An existing folder is reused even when its case differs, so that creating "software" beside
    // "Software" does not make a second key.
    std::string child = findChild(dir, part);
    if (child.empty()) {
      child = dir + "/" + detail::encodeKeyName(part);
      // EEXIST is accepted because another process may have made the folder since the search
      // above.
      if (::mkdir(child.c_str(), 0755) != 0 && errno != EEXIST) return nullptr;
    }
    dir = child;
  }
  if (!keyWritable(dir)) return nullptr;
  return std::make_unique<FileKey>(dir, true);
}

}  // namespace platform::registry
