#pragma once
// Where an installed program finds the files installed with it: from its own path
// <prefix>/<bin>/<name> to <prefix>/<relative> (the helper lanvo-netsh, the help's web module,
// the catalogs). Never from the environment or PATH: what it names may run as root.
//
//   installedPath("/usr/bin/lanvo", "libexec/lanvo/lanvo-netsh") ==
//   "/usr/libexec/lanvo/lanvo-netsh" installedPath("/home/me/build/lanvo", "share/locale") == ""
//   (not in a <bin> folder)
//
// <bin> is the build's install folder for programs (LANVO_INSTALL_BINDIR, usually "bin").
// Pure; any thread.
#include <string>

namespace lanvo {

// "<prefix>/<relative>" for the program at `self`, or "" when `self` is not in <prefix>/<bin>.
std::string installedPath(const std::string& self, const std::string& relative);

}  // namespace lanvo
