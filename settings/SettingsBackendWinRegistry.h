#pragma once
// Settings stored in the (emulated) registry.
//
// The path selects the keys:
//  - "\\\\HKLM\\...", "\\\\HKCU\\...", "\\\\HKCR\\...", "\\\\HKCC\\...", "\\\\HKU\\..." (two
//  leading
//    backslashes, then a root prefix): one key under that root, opened writable when it may be
//    written, else read-only. A "\\\\" path with any other prefix selects no root.
//  - any other path P: "SOFTWARE\\Tovrin\\P" under the current user (primary key, read first)
//    and under the local machine (secondary key, written first).
// Strings are REG_SZ of at most 510 characters (511 bytes with the terminating zero); numbers
// are REG_DWORD. Names compare without regard to case, as the registry does. Created by
// tlmlib::Settings; one thread at a time.
#include <memory>
#include <optional>
#include <string>

#include "platform/Registry.h"
#include "settings/SettingsBackend.h"

namespace tlmlib {

class SettingsBackendWinRegistry : public SettingsBackend {
 public:
  // Bytes a string read may take, terminating zero included.
  static constexpr std::size_t kMaxStringBytes = 511;
  // Longest subkey name listGroups reports.
  static constexpr std::size_t kMaxGroupName = 255;

  explicit SettingsBackendWinRegistry(const char* path);
  ~SettingsBackendWinRegistry() override;

  void setGroup(const char* group) override;
  // Lists the subkeys of the primary key (scope 0) or of the secondary key (1, 2). Returns 0
  // after a complete listing, non-zero when the key is not open or a name was too long.
  int listGroups(std::vector<std::string>& groups, int scope) override;
  std::string readString(const char* name, const char* def, bool* found) override;
  unsigned readUInt(const char* name, unsigned def, bool* found) override;
  int readInt(const char* name, int def, bool* found) override;
  bool writeString(const char* name, const char* value) override;
  bool writeUInt(const char* name, unsigned value) override;
  bool writeInt(const char* name, int value) override;
  bool remove(const char* name) override;

 private:
  using Key = platform::registry::Key;
  using Root = platform::registry::Root;
  using Value = platform::registry::Value;

  // Opens root\path with all access or, failing that, read-only.
  static std::unique_ptr<Key> openKey(Root root, const std::string& path, bool& writable);
  // The value from the primary key, else from the secondary key, that `readable` accepts.
  std::optional<Value> query(const char* name, bool (*readable)(const Value&)) const;
  template <typename Write>
  bool write(Write&& write);

  std::unique_ptr<Key> primary_;
  std::unique_ptr<Key> secondary_;
  bool primaryWritable_ = false;
  bool secondaryWritable_ = false;
  std::string basePath_;
  std::optional<Root> explicitRoot_;
};

}  // namespace tlmlib
