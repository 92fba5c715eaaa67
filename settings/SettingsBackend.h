#pragma once
// The interface of a settings store backend: named values in groups, in two scopes.
//
// Implemented by SettingsBackendWinRegistry and SettingsBackendIniFile; used through
// tlmlib::Settings. Reads prefer the user scope, writes the machine scope. No operation
// throws: a missing value or one of the wrong type gives the default and *found = false; a
// failed write returns false. An instance belongs to one thread at a time.
#include <string>
#include <vector>

namespace tlmlib {

// Scopes for listGroups.
enum GroupScope : int { ScopeUser = 0, ScopeMachine = 1, ScopeMachinePreferred = 2 };

class SettingsBackend {
 public:
  virtual ~SettingsBackend();

  // Makes `group` (null or empty: the backend's default) the group later calls work in.
  virtual void setGroup(const char* group) = 0;

  // Appends the names of the groups of one scope to `groups`; returns a status (0: listed).
  virtual int listGroups(std::vector<std::string>& groups, int scope) = 0;

  // Reads a value; `def` (null: empty) when it is missing. `found`, when given, tells which.
  virtual std::string readString(const char* name, const char* def, bool* found) = 0;
  virtual unsigned readUInt(const char* name, unsigned def, bool* found) = 0;
  virtual int readInt(const char* name, int def, bool* found) = 0;

  virtual bool writeString(const char* name, const char* value) = 0;
  virtual bool writeUInt(const char* name, unsigned value) = 0;
  virtual bool writeInt(const char* name, int value) = 0;

  // Removes a value from every writable scope; true if it was removed somewhere.
  virtual bool remove(const char* name) = 0;
};

}  // namespace tlmlib
