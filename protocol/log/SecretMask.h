#pragma once
// Keeps credentials out of the logs. Every line and every packet dump passes through here
// before it is written, so a password never reaches a log file in the clear:
//  - a header credential ": Basic <token>" (the tunnel's Authorization) becomes
//    ": Basic ********";
//  - a URL's "user:password@" becomes "user:***@";
//  - a plain login string "+user:password+" becomes "+***+";
//  - the auth string of a registration log-in request (command 0xFF000C31, action 0) is
//    overwritten with '*' bytes in the dump.
// Pure functions, callable from any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zebplus::detail {

// The command word of registration step 2, whose payload carries the auth string.
inline constexpr std::uint32_t kLoginCommand = 0xFF000C31;

// `text` with the credential forms above masked.
std::string maskSecrets(std::string_view text);

// True when a packet with this command word and header byte 4 carries a login auth string.
bool isLoginRequest(std::uint32_t command, std::uint8_t actionByte);

// Overwrites the auth string of a log-in payload (kind, method, length, code count, codes,
// auth string) with '*'. A payload whose code list overruns it is masked from byte 8 on.
void maskLoginPayload(unsigned char* payload, std::size_t length);

}  // namespace zebplus::detail
