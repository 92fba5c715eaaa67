#pragma once
// Base64: decoding of the standard alphabet with '=' padding, for the Authorization
// header of the HTTP tunnel request.

#include <optional>
#include <string>
#include <string_view>

namespace zebsim {

// nullopt for characters outside the alphabet or a length that is not a multiple of 4.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace zebsim
