#pragma once
// tlmlib::Settings: the facade of the settings store.
//
// Holds one backend chosen at construction: the registry (kind 0 or 1) or INI files (kind 2).
// Any other kind gives no backend; then reads return their default and writes fail. The
// local-PC layer reads adapter connection names through it:
//
//   tlmlib::Settings s("\\\\HKLM\\SYSTEM\\...\\eth0\\Connection", nullptr,
//   tlmlib::Settings::kRegistry); std::string name = s.readString("Name", nullptr, nullptr);   //
//   "" when missing
//
// Destruction deletes the backend, which saves INI files that were written. An object
// belongs to one thread at a time.
#include <memory>
#include <string>
#include <vector>

#include "settings/SettingsBackend.h"

namespace tlmlib {

class Settings {
 public:
  static constexpr int kRegistry = 0;
  static constexpr int kRegistryToo = 1;
  static constexpr int kIniFile = 2;

  // `path` as the backends take it; a non-null `group` is selected at once.
  Settings(const char* path, const char* group, int kind);
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  bool hasBackend() const { return backend_ != nullptr; }
  SettingsBackend* backend() const { return backend_.get(); }

  void setGroup(const char* group);
  int listGroups(std::vector<std::string>& groups, int scope);
  std::string readString(const char* name, const char* def, bool* found);
  unsigned readUInt(const char* name, unsigned def, bool* found);
  int readInt(const char* name, int def, bool* found);
  bool writeString(const char* name, const char* value);
  bool writeUInt(const char* name, unsigned value);
  bool writeInt(const char* name, int value);
  bool remove(const char* name);

 private:
  std::unique_ptr<SettingsBackend> backend_;
};

}  // namespace tlmlib
