#pragma once
// A file-backed stand-in for the Windows registry.
//
// Roots map to folders: the machine root (HKLM, and HKCR/HKCC/HKU beside it) lives under
// /etc/lanvo/registry, the user root (HKCU) under $XDG_CONFIG_HOME/lanvo/registry. Tests move
// both with LANVO_REGISTRY_MACHINE and LANVO_REGISTRY_USER. Keys and value names compare
// without regard to case, as on Windows. A key is writable only when its backing storage
// is; writes replace the backing file atomically.
//
// The network-connection key of an adapter
//   HKLM\SYSTEM\CurrentControlSet\Control\Network\{4D36E972-E325-11CE-BFC1-08002BE10318}\<IF>\Connection
// is virtual: its "Name" value is the NetworkManager connection of interface <IF>, else <IF>.
//
// On disk (readable and editable by hand): each root is a folder (machine: HKLM, HKCR, HKCC
// and HKU below the machine folder; user: HKCU below the user folder), each key a folder
// below its parent's, keeping the case it was created with. A key's values live in the file
// ".values" of its folder, one value a line in the form of a .reg export:
//   "Name"="text"              REG_SZ; \\ \" and \xHH escape bytes inside the quotes
//   "ZebpLogLevel"=dword:0000000a   REG_DWORD, eight hex digits
// Blank lines and lines starting with ';' or '#' are ignored. Folder names escape '%', '/'
// and a leading '.' as %HH, so no key folder ever collides with ".values" or a temporary file.
//
// Thread-safe: every call may come from any thread. Writes of several processes to one key
// are serialized by a lock on the key's folder.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class Root { LocalMachine, CurrentUser, ClassesRoot, CurrentConfig, Users };

enum class ValueType { String, DWord };

struct Value {
  ValueType type = ValueType::String;
  std::string text;         // ValueType::String
  std::uint32_t dword = 0;  // ValueType::DWord
};

class Key {
 public:
  virtual ~Key() = default;

  // Opens root\path ('\'-separated). With `writable`, fails unless the key may be written.
  // Returns nullptr when the key does not exist or cannot be opened as asked.
  static std::unique_ptr<Key> open(Root root, std::string_view path, bool writable);

  // Opens root\path for writing, creating it and its parents; nullptr when that is impossible.
  static std::unique_ptr<Key> create(Root root, std::string_view path);

  virtual bool writable() const = 0;
  virtual std::optional<Value> query(std::string_view name) const = 0;
  virtual bool setString(std::string_view name, std::string_view value) = 0;
  virtual bool setDWord(std::string_view name, std::uint32_t value) = 0;
  virtual bool deleteValue(std::string_view name) = 0;
  // Names of the direct subkeys, in a stable order.
  virtual std::vector<std::string> subkeys() const = 0;
};

}  // namespace platform::registry
