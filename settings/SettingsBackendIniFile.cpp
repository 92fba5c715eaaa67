#include "settings/SettingsBackendIniFile.h"

#include <iniparser.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "settings/LogSink.h"

namespace tlmlib {
namespace {

// The one lock of all INI instances: iniparser and the files are not safe to share otherwise.
std::mutex& iniLock() {
  static std::mutex lock;
  return lock;
}

// iniparser reports unreadable files on stderr; a missing file is normal here.
int quietIniparser(const char*, ...) { return 0; }

// Longest name part the Windows "C:\%s.conf" form left room for (127 minus "C:\" and ".conf").
constexpr std::size_t kMaxMachineName = 127 - 8;
constexpr std::size_t kMaxUserName = 127 - 13;
// Longest line iniparser's loader accepts (it reads lines into 1024 bytes with the newline).
constexpr std::size_t kMaxLine = 1022;

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::string machineFolder() { return envOr("LANVO_SETTINGS_MACHINE", "/etc/lanvo"); }

std::string userFolder() {
  std::string folder = envOr("LANVO_SETTINGS_USER", "");
  if (!folder.empty()) return folder;
  std::string config = envOr("XDG_CONFIG_HOME", "");
  if (config.empty()) config = envOr("HOME", "/root") + "/.config";
  return config + "/lanvo";
}

// iniparser strips what isspace() calls space around names and values.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isControl(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// Whether a group or value name survives iniparser's reading of the saved file: no control
// characters, no space at either end, none of `forbidden`, and no first character that
// would make the line a comment or a section.
bool nameFitsFile(std::string_view s, std::string_view forbidden) {
  if (s.empty() || isSpace(s.front()) || isSpace(s.back())) return false;
  for (char c : s)
    if (isControl(c) || forbidden.find(c) != std::string_view::npos) return false;
  return true;
}

// The same for a value written unquoted after "name = ": iniparser cuts it at ';' or '#',
// strips quotes and spaces at its ends, joins the next line to one that ends in '\', and
// reads lines of at most kMaxLine characters.
bool valueFitsFile(std::string_view name, std::string_view value) {
  for (char c : value)
    if ((isControl(c) && c != '\t') || c == ';' || c == '#') return false;
  if (!value.empty()) {
    if (isSpace(value.front()) || isSpace(value.back()) || value.back() == '\\') return false;
    if (value.front() == '"' || value.front() == '\'') return false;
  }
  // iniparser writes "%-30s = %s".
  std::size_t line = std::max<std::size_t>(name.size(), 30) + 3 + value.size();
  return line <= kMaxLine;
}

bool canAppend(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "a+");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Whether an entry of a dictionary would come back from the saved file as it is. iniparser's
// loader takes section lines as they come, so a hand-edited file can hold sections such as
// "[]" or "[:]"; written out again, the keys of an empty section name become lines without a
// name, which the loader rejects, and with them the whole file, every value this store
// accepted included.
bool entryFitsFile(std::string_view key, const char* value) {
  std::size_t colon = key.find(':');
  if (colon == std::string_view::npos) return nameFitsFile(key, "]:") && key.size() + 2 <= kMaxLine;
  std::string_view section = key.substr(0, colon), name = key.substr(colon + 1);
  return nameFitsFile(section, "]:") && nameFitsFile(name, "=") &&
         std::string_view(";#[").find(name.front()) == std::string_view::npos &&
         (!value || valueFitsFile(name, value));
}

// Leaves out of `dict` what the file could not carry (the same rules as for a write), so the
// saved file always loads again.
void dropWhatTheFileCannotCarry(dictionary* dict) {
  std::vector<std::string> unfit;
  for (int i = 0; i < dict->size; ++i)
    if (dict->key[i] && !entryFitsFile(dict->key[i], dict->val[i]))
      unfit.emplace_back(dict->key[i]);
  for (const std::string& key : unfit) dictionary_unset(dict, key.c_str());
}

void save(const std::string& path, dictionary* dict) {
  dropWhatTheFileCannotCarry(dict);
  FILE* f = std::fopen(path.c_str(), "w");
  bool ok = f != nullptr;
  if (f) {
    iniparser_dump_ini(dict, f);
    ok = !std::ferror(f);
    ok = (std::fclose(f) == 0) && ok;
  }
  if (!ok)
    log(3, "tlmlib::Settings", "Unable to save file %s, changes will get lost.", path.c_str());
}

}  // namespace

SettingsBackendIniFile::SettingsBackendIniFile(const char* path) {
  std::string_view p = path ? path : "";
  if (p.empty()) {
    machineState_ = userState_ = NotWritable;
    return;
  }
  if (p.front() == '/') {
    userFile_ = std::string(p);
    machineState_ = NotWritable;
  } else {
    if (p.size() <= kMaxMachineName)
      machineFile_ = machineFolder() + "/" + std::string(p) + ".conf";
    else machineState_ = NotWritable;
    if (p.size() <= kMaxUserName) userFile_ = userFolder() + "/" + std::string(p) + "_user.conf";
    else userState_ = NotWritable;
  }
  std::lock_guard<std::mutex> lock(iniLock());
  iniparser_set_error_callback(quietIniparser);
  if (!userFile_.empty()) userDict_ = iniparser_load(userFile_.c_str());
  if (!machineFile_.empty()) machineDict_ = iniparser_load(machineFile_.c_str());
}

SettingsBackendIniFile::~SettingsBackendIniFile() {
  std::lock_guard<std::mutex> lock(iniLock());
  if (machineState_ == Writable && machineDict_) save(machineFile_, machineDict_);
  if (userState_ == Writable && userDict_) save(userFile_, userDict_);
  if (machineDict_) iniparser_freedict(machineDict_);
  if (userDict_) iniparser_freedict(userDict_);
}

void SettingsBackendIniFile::setGroup(const char* group) {
  group_ = (group && *group) ? group : "General";
}

std::string SettingsBackendIniFile::key(const char* name) const { return group_ + ":" + name; }

const char* SettingsBackendIniFile::lookup(const std::string& k) const {
  for (dictionary* d : {userDict_, machineDict_}) {
    if (d && iniparser_find_entry(d, k.c_str())) {
      const char* v = iniparser_getstring(d, k.c_str(), nullptr);
      if (v) return v;
    }
  }
  return nullptr;
}

int SettingsBackendIniFile::listGroups(std::vector<std::string>& groups, int scope) {
  std::lock_guard<std::mutex> lock(iniLock());
  dictionary* d = scope == ScopeUser ? userDict_ : machineDict_;
  if (scope == ScopeMachinePreferred && !d) d = userDict_;
  if (!d) return 0;
  int n = iniparser_getnsec(d);
  for (int i = 0; i < n; ++i)
    if (const char* name = iniparser_getsecname(d, i)) groups.emplace_back(name);
  return 0;
}

std::string SettingsBackendIniFile::readString(const char* name, const char* def, bool* found) {
  std::lock_guard<std::mutex> lock(iniLock());
  const char* v = name ? lookup(key(name)) : nullptr;
  if (found) *found = v != nullptr;
  return v ? v : (def ? def : "");
}

unsigned SettingsBackendIniFile::readUInt(const char* name, unsigned def, bool* found) {
  std::lock_guard<std::mutex> lock(iniLock());
  const char* v = name ? lookup(key(name)) : nullptr;
  if (found) *found = v != nullptr;
  return v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : def;
}

int SettingsBackendIniFile::readInt(const char* name, int def, bool* found) {
  std::lock_guard<std::mutex> lock(iniLock());
  const char* v = name ? lookup(key(name)) : nullptr;
  if (found) *found = v != nullptr;
  return v ? std::atoi(v) : def;
}

void SettingsBackendIniFile::checkWritable() {
  if (machineState_ == Unchecked) machineState_ = canAppend(machineFile_) ? Writable : NotWritable;
  if (userState_ == Unchecked) userState_ = canAppend(userFile_) ? Writable : NotWritable;
}

bool SettingsBackendIniFile::writeString(const char* name, const char* value) {
  if (!name || !value) return false;
  if (!nameFitsFile(group_, "]:") || !nameFitsFile(name, "=") || std::strchr(";#[", name[0]) ||
      !valueFitsFile(name, value) || group_.size() + 2 > kMaxLine)
    return false;
  std::lock_guard<std::mutex> lock(iniLock());
  checkWritable();
  dictionary** target = machineState_ == Writable ? &machineDict_
                        : userState_ == Writable  ? &userDict_
                                                  : nullptr;
  if (!target) return false;
  if (!*target) *target = dictionary_new(0);
  if (!*target) return false;
  if (!iniparser_find_entry(*target, group_.c_str()) &&
      iniparser_set(*target, group_.c_str(), nullptr) != 0)
    return false;
  return iniparser_set(*target, key(name).c_str(), value) == 0;
}

bool SettingsBackendIniFile::writeUInt(const char* name, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  return writeString(name, text);
}

bool SettingsBackendIniFile::writeInt(const char* name, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return writeString(name, text);
}

bool SettingsBackendIniFile::remove(const char* name) {
  if (!name) return false;
  std::lock_guard<std::mutex> lock(iniLock());
  checkWritable();
  std::string k = key(name);
  bool removed = false;
  if (machineState_ == Writable && machineDict_ && iniparser_find_entry(machineDict_, k.c_str())) {
    iniparser_unset(machineDict_, k.c_str());
    removed = true;
  }
  if (userState_ == Writable && userDict_ && iniparser_find_entry(userDict_, k.c_str())) {
    iniparser_unset(userDict_, k.c_str());
    removed = true;
  }
  return removed;
}

}  // namespace tlmlib
