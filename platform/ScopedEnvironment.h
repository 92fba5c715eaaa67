#pragma once
// One environment variable set for a while and put back afterwards: for a library that reads
// its settings from the environment only while it starts, without handing the setting on to
// the processes started later. A value the user set stays as it is.
//
// Not thread-safe (the environment is the process's): use it before other threads run.
#include <string>

namespace platform {

class ScopedEnvironment {
 public:
  // Sets `name` to `value` unless it is set already.
  ScopedEnvironment(std::string name, const std::string& value);
  // Removes it again when this object set it.
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name;
  bool setHere = false;
};

}  // namespace platform
