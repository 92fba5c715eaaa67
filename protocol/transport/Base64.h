#pragma once
// Base64 encoding with the standard alphabet and "=" padding (RFC 4648, section 4), as the
// HTTP tunnel's Basic credential needs it. Pure function; any thread.
//
//   base64Encode("foobar") == "Zm9vYmFy"
#include <string>
#include <string_view>

namespace zebplus::detail {

std::string base64Encode(std::string_view bytes);

}  // namespace zebplus::detail
