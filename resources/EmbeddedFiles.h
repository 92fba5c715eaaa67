#pragma once
// The program's embedded files: images, the busy animation and the program icon, compiled
// into the program at build time so that it needs no files beside it.
//
// Any code may call embeddedFile(); the bytes are constant and live as long as the program.
//
//   std::span<const unsigned char> png = resources::embeddedFile("images/logo.png");
//   if (png.empty()) { /* no such file was embedded */ }

#include <cstddef>
#include <span>
#include <string_view>

namespace resources {

// The bytes of the embedded file with this path (relative to the resources folder, with
// forward slashes), or an empty span when no such file was embedded.
std::span<const unsigned char> embeddedFile(std::string_view path);

}  // namespace resources
