/*
 * Keeps settings as values under one or two open registry keys. The constructor turns the path
 * into a base path and opens its keys; setGroup closes them and opens the group's, so reads,
 * writes and removals act on whichever keys were opened last. Reads go through query, current user
 * before local machine, while write tries them the other way round. With an explicit root only the
 * primary key is used. The writable flags decide which key may be changed and whether setGroup may
 * create a missing one.
 */
#include "settings/SettingsBackendWinRegistry.h"

#include <cstring>
#include <string_view>

namespace tlmlib {
namespace {

using platform::registry::ValueType;

struct RootPrefix {
  std::string_view prefix;
  platform::registry::Root root;
};

// Each prefix ends in its backslash, so none is the start of another and their order does not
// matter. The comparison is case-sensitive.
constexpr RootPrefix kRoots[] = {
    {"HKLM\\", platform::registry::Root::LocalMachine},
    {"HKCU\\", platform::registry::Root::CurrentUser},
    {"HKCR\\", platform::registry::Root::ClassesRoot},
    {"HKCC\\", platform::registry::Root::CurrentConfig},
    {"HKU\\", platform::registry::Root::Users},
};

constexpr std::string_view kRelativeBase = "SOFTWARE\\Tovrin\\";

}  // namespace

std::unique_ptr<platform::registry::Key> SettingsBackendWinRegistry::openKey(
    Root root, const std::string& path, bool& writable) {
  // Asks for write access first, because a key opened read-only could not take later writes.
  // `writable` reports that first attempt alone; a null result means the read-only attempt failed
  // too.
  std::unique_ptr<Key> key = Key::open(root, path, true);
  writable = key != nullptr;
  if (!key) key = Key::open(root, path, false);
  return key;
}

SettingsBackendWinRegistry::SettingsBackendWinRegistry(const char* path) {
  std::string_view p = path ? path : "";
  if (p.substr(0, 2) == "\\\\") {
    p.remove_prefix(2);
    for (const RootPrefix& r : kRoots) {
      // "\\HKCU\Software\App" has lost its two leading backslashes here; it matches "HKCU\", which
      // leaves the current user as root and "Software\App" as base path. substr clamps its length,
      // so a path shorter than the prefix just fails to match.
      if (p.substr(0, r.prefix.size()) == r.prefix) {
        explicitRoot_ = r.root;
        p.remove_prefix(r.prefix.size());
        break;
      }
    }
    basePath_ = std::string(p);
    if (explicitRoot_) primary_ = openKey(*explicitRoot_, basePath_, primaryWritable_);
    return;
  }
  basePath_ = std::string(kRelativeBase) + std::string(p);
  primary_ = openKey(Root::CurrentUser, basePath_, primaryWritable_);
  secondary_ = openKey(Root::LocalMachine, basePath_, secondaryWritable_);
}

SettingsBackendWinRegistry::~SettingsBackendWinRegistry() = default;

void SettingsBackendWinRegistry::setGroup(const char* group) {
  // Must be saved before the reset: whether a missing group key may be created depends on the
  // access the keys open until now had.
  const bool primaryWasWritable = primaryWritable_;
  const bool secondaryWasWritable = secondaryWritable_;
  primary_.reset();
  secondary_.reset();
  primaryWritable_ = secondaryWritable_ = false;

  // Built from the base path each time, so groups do not nest: "Net" followed by "Gui" ends in
  // base\Gui, not base\Net\Gui. A null or empty group returns to the base key itself.
  std::string path = basePath_;
  if (group && *group) path += std::string("\\") + group;

  if (explicitRoot_) {
    primary_ = openKey(*explicitRoot_, path, primaryWritable_);
    if (!primary_ && primaryWasWritable) {
      primary_ = Key::create(*explicitRoot_, path);
      primaryWritable_ = primary_ != nullptr;
    }
    return;
  }
  primary_ = openKey(Root::CurrentUser, path, primaryWritable_);
  secondary_ = openKey(Root::LocalMachine, path, secondaryWritable_);
  // One existing key is enough; a group is created only when neither scope has it. The local
  // machine goes first, as in write, and the current user is tried only if the machine key was not
  // writable.
  if (primary_ || secondary_) return;
  if (secondaryWasWritable) {
    secondary_ = Key::create(Root::LocalMachine, path);
    secondaryWritable_ = secondary_ != nullptr;
  } else if (primaryWasWritable) {
    primary_ = Key::create(Root::CurrentUser, path);
    primaryWritable_ = primary_ != nullptr;
  }
}

int SettingsBackendWinRegistry::listGroups(std::vector<std::string>& groups, int scope) {
  // Both machine scopes use the secondary key and do not fall back to the primary one; under an
  // explicit root they return 1. Names appended before an early return stay in `groups`.
  const Key* key = scope == ScopeUser ? primary_.get() : secondary_.get();
  if (!key) return 1;
  for (std::string& name : key->subkeys()) {
    // A name longer than a registry key name may be ends the listing there, as on Windows.
    if (name.size() > kMaxGroupName) return 1;
    groups.push_back(std::move(name));
  }
  return 0;
}

std::optional<platform::registry::Value> SettingsBackendWinRegistry::query(
    const char* name, bool (*readable)(const Value&)) const {
  if (!name) return std::nullopt;
  // A value the read cannot take (wrong type, too long) counts as missing: the secondary key
  // is asked then too.
  for (const Key* key : {primary_.get(), secondary_.get()}) {
    if (!key) continue;
    // Type and length are checked per key: if the user key holds a number and the machine key a
    // string of the same name, readString returns the machine's string.
    if (std::optional<Value> value = key->query(name); value && readable(*value)) return value;
  }
  return std::nullopt;
}

namespace {

// The stored form ends with a zero byte; it has to fit the read buffer as a whole.
bool fitsStringRead(const platform::registry::Value& v) {
  return v.type == ValueType::String &&
         v.text.size() + 1 <= SettingsBackendWinRegistry::kMaxStringBytes;
}

bool isNumber(const platform::registry::Value& v) { return v.type == ValueType::DWord; }

}  // namespace

std::string SettingsBackendWinRegistry::readString(const char* name, const char* def, bool* found) {
  std::optional<Value> v = query(name, &fitsStringRead);
  // Set from the lookup, not from the text, so a stored empty string counts as found and does not
  // give `def`.
  if (found) *found = v.has_value();
  if (!v) return def ? def : "";
  // A zero byte inside the value ends the text, as it would in the read buffer.
  return std::string(v->text.c_str());
}

unsigned SettingsBackendWinRegistry::readUInt(const char* name, unsigned def, bool* found) {
  std::optional<Value> v = query(name, &isNumber);
  if (found) *found = v.has_value();
  return v ? v->dword : def;
}

int SettingsBackendWinRegistry::readInt(const char* name, int def, bool* found) {
  std::optional<Value> v = query(name, &isNumber);
  if (found) *found = v.has_value();
  // Undoes the cast in writeInt: -1 is stored as 0xFFFFFFFF and comes back as -1.
  return v ? static_cast<int>(v->dword) : def;
}

template <typename Write>
bool SettingsBackendWinRegistry::write(Write&& write) {
  // A failed machine write falls through to the user key, so false means that neither key took the
  // value.
  if (secondary_ && secondaryWritable_ && write(*secondary_)) return true;
  return primary_ && primaryWritable_ && write(*primary_);
}

bool SettingsBackendWinRegistry::writeString(const char* name, const char* value) {
  if (!name || !value) return false;
  return write([&](Key& k) { return k.setString(name, value); });
}

bool SettingsBackendWinRegistry::writeUInt(const char* name, unsigned value) {
  if (!name) return false;
  return write([&](Key& k) { return k.setDWord(name, value); });
}

bool SettingsBackendWinRegistry::writeInt(const char* name, int value) {
  if (!name) return false;
  return write([&](Key& k) { return k.setDWord(name, static_cast<std::uint32_t>(value)); });
}

bool SettingsBackendWinRegistry::remove(const char* name) {
  if (!name) return false;
  bool removed = false;
  if (secondary_ && secondaryWritable_) removed = secondary_->deleteValue(name) || removed;
  // deleteValue stands to the left of ||, so it still runs when the machine value is already gone;
  // swapping the operands would leave the user's value behind.
  if (primary_ && primaryWritable_) removed = primary_->deleteValue(name) || removed;
  return removed;
}

}  // namespace tlmlib
