// Any bytes as an INI file of the settings store: loading, reading, writing and saving never
// crash, and a value the store accepts is read back unchanged from the saved file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/lanvo-fuzz-ini-" + std::to_string(::getpid()) + ".conf";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // The file's first line doubles as a group and value name and its second line as a value,
  // to reach odd names and values too.
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t end = text.find('\n');
  std::string first = text.substr(0, end);
  std::string second =
      end == std::string::npos ? "value" : text.substr(end + 1, text.find('\n', end + 1) - end - 1);
  // The store takes C strings: a zero byte ends a name or value.
  first = first.c_str();
  second = second.c_str();
  bool written = false;
  {
    tlmlib::Settings s(path.c_str(), nullptr, tlmlib::Settings::kIniFile);
    std::vector<std::string> groups;
    s.listGroups(groups, tlmlib::ScopeMachinePreferred);
    for (const std::string& g : groups) {
      s.setGroup(g.c_str());
      s.readString(first.c_str(), nullptr, nullptr);
      s.readUInt("port", 0, nullptr);
    }
    s.setGroup(first.c_str());
    written = s.writeString(first.c_str(), second.c_str());
    s.remove("missing");
  }
  if (written) {
    tlmlib::Settings s(path.c_str(), first.c_str(), tlmlib::Settings::kIniFile);
    bool found = false;
    if (s.readString(first.c_str(), nullptr, &found) != second || !found) std::abort();
  }
  std::remove(path.c_str());
  return 0;
}
