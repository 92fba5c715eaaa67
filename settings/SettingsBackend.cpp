/*
 * Holds the interface's one out-of-line member, its defaulted virtual destructor.
 */
#include "settings/SettingsBackend.h"

namespace tlmlib {

SettingsBackend::~SettingsBackend() = default;

}  // namespace tlmlib
