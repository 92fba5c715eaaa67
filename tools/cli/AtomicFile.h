#pragma once
// Writes a whole file or nothing: the bytes go to a temporary file beside the target, which is
// renamed over the target only once everything is written and flushed. On any failure the
// temporary file is removed and the target is left as it was. For the snapshot command; the
// bytes go through platform::files::writeFileAtomically.
#include <cstdint>
#include <string>
#include <vector>

namespace lanvo::cli {

// False with the reason in `error` (plain words) when the file could not be written.
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error);

}  // namespace lanvo::cli
