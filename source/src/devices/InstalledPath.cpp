#include "source/src/devices/InstalledPath.h"

// The programs' install folder, relative to the prefix; the build passes the real one.
#ifndef LANVO_INSTALL_BINDIR
#define LANVO_INSTALL_BINDIR "bin"
#endif

namespace lanvo {

std::string installedPath(const std::string& self, const std::string& relative) {
  const std::string bin = std::string("/") + LANVO_INSTALL_BINDIR;
  const std::size_t slash = self.rfind('/');
  if (slash == std::string::npos || slash < bin.size()) return {};
  const std::string folder = self.substr(0, slash);
  if (folder.compare(folder.size() - bin.size(), bin.size(), bin) != 0) return {};
  return folder.substr(0, folder.size() - bin.size()) + "/" + relative;
}

}  // namespace lanvo
