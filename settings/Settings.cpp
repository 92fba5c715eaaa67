#include "settings/Settings.h"

#include "settings/SettingsBackendIniFile.h"
#include "settings/SettingsBackendWinRegistry.h"

namespace tlmlib {

Settings::Settings(const char* path, const char* group, int kind) {
  if (kind == kRegistry || kind == kRegistryToo)
    backend_ = std::make_unique<SettingsBackendWinRegistry>(path);
  else if (kind == kIniFile) backend_ = std::make_unique<SettingsBackendIniFile>(path);
  if (backend_ && group) backend_->setGroup(group);
}

Settings::~Settings() = default;

void Settings::setGroup(const char* group) {
  if (backend_) backend_->setGroup(group);
}

int Settings::listGroups(std::vector<std::string>& groups, int scope) {
  return backend_ ? backend_->listGroups(groups, scope) : 1;
}

std::string Settings::readString(const char* name, const char* def, bool* found) {
  if (backend_) return backend_->readString(name, def, found);
  if (found) *found = false;
  return def ? def : "";
}

unsigned Settings::readUInt(const char* name, unsigned def, bool* found) {
  if (backend_) return backend_->readUInt(name, def, found);
  if (found) *found = false;
  return def;
}

int Settings::readInt(const char* name, int def, bool* found) {
  if (backend_) return backend_->readInt(name, def, found);
  if (found) *found = false;
  return def;
}

bool Settings::writeString(const char* name, const char* value) {
  return backend_ && backend_->writeString(name, value);
}

bool Settings::writeUInt(const char* name, unsigned value) {
  return backend_ && backend_->writeUInt(name, value);
}

bool Settings::writeInt(const char* name, int value) {
  return backend_ && backend_->writeInt(name, value);
}

bool Settings::remove(const char* name) { return backend_ && backend_->remove(name); }

}  // namespace tlmlib
