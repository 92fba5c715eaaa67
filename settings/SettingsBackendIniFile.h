#pragma once
// Settings stored in INI files, read and written with iniparser.
//
// Files:
//  - a relative path P (not starting with '/'): the machine file <machine>/P.conf and the user
//    file <user>/P_user.conf, where <machine> is $LANVO_SETTINGS_MACHINE or /etc/lanvo and
//    <user> is $LANVO_SETTINGS_USER or $XDG_CONFIG_HOME/lanvo (else ~/.config/lanvo). The
//    folders are not created. A P longer than the Windows short-path form allowed
//    (P.conf or P_user.conf beyond 124 characters) uses no file rather than a cut name.
//  - an absolute path: that one file is the user file; there is no machine file.
//  - no path: no file.
// A value lives under the key "group:name" (group "General" until setGroup). iniparser
// lower-cases keys, so group and value names that differ only in case are one value, and
// listGroups reports lower-case names.
//
// Reads look in the user file first. Writes go to the machine file when it is writable, else
// to the user file. Files are read at construction and written back at destruction, and only
// those a write or remove found writable; a failed save is logged ("tlmlib::Settings", level
// 3). Values and names that iniparser would not read back unchanged are refused: the write
// returns false. That is any control character (a tab inside a value excepted), spaces at
// either end, '=' in a name, ']' or ':' in a group, a name starting with ';', '#' or '[', a value
// holding ';' or '#', starting with a quote or ending in '\', and a line longer than
// iniparser reads. All instances share one lock; an instance belongs to one thread at a time.
#include <string>

#include "settings/SettingsBackend.h"

struct _dictionary_;

namespace tlmlib {

class SettingsBackendIniFile : public SettingsBackend {
 public:
  explicit SettingsBackendIniFile(const char* path);
  ~SettingsBackendIniFile() override;

  void setGroup(const char* group) override;
  // Section names of the user file (0), the machine file (1), or the machine file and,
  // without one, the user file (2). Returns 0.
  int listGroups(std::vector<std::string>& groups, int scope) override;
  std::string readString(const char* name, const char* def, bool* found) override;
  unsigned readUInt(const char* name, unsigned def, bool* found) override;
  int readInt(const char* name, int def, bool* found) override;
  bool writeString(const char* name, const char* value) override;
  bool writeUInt(const char* name, unsigned value) override;
  bool writeInt(const char* name, int value) override;
  bool remove(const char* name) override;

  const std::string& userFile() const { return userFile_; }
  const std::string& machineFile() const { return machineFile_; }

 private:
  enum FileState { Unchecked = 0, Writable = 1, NotWritable = 2 };

  std::string key(const char* name) const;
  void checkWritable();
  const char* lookup(const std::string& key) const;

  std::string userFile_;
  std::string machineFile_;
  std::string group_ = "General";
  _dictionary_* machineDict_ = nullptr;
  _dictionary_* userDict_ = nullptr;
  int machineState_ = Unchecked;
  int userState_ = Unchecked;
};

}  // namespace tlmlib
