/*
 * Sets the variable only when getenv finds none, even an empty one, and unsets it later only if
 * that setenv succeeded.
 */
#include "platform/ScopedEnvironment.h"

#include <cstdlib>
#include <utility>

namespace platform {

ScopedEnvironment::ScopedEnvironment(std::string name_, const std::string& value)
    : name(std::move(name_)) {
  if (std::getenv(name.c_str()) != nullptr) return;
  setHere = ::setenv(name.c_str(), value.c_str(), 0) == 0;
}

ScopedEnvironment::~ScopedEnvironment() {
  if (setHere) ::unsetenv(name.c_str());
}

}  // namespace platform
