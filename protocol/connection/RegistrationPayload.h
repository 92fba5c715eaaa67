#pragma once
// The payloads and auth strings of registration: step 2's log-in (challenge-response or
// plain) and the subscription update, which share one layout:
//
//   kind (4) | auth method (1) | auth length (1) | code count (2) | codes (2 each) | auth
//
// Log-ins have kind 0x01000000 and method 1 (challenge-response) or 0 (plain); the
// subscription update has kind 0, method 0 and no auth string. Pure functions used by the
// TCP connection and its tests; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zebplus {
class ZebOutputStream;
}

namespace zebplus::detail {

inline constexpr std::uint32_t kRegisterChallenge = 0xFF050C30;  // step 1: ask for a challenge
inline constexpr std::uint32_t kRegisterLogin = 0xFF000C31;      // step 2: log in / update codes

enum class LoginKind { ChallengeResponse, Plain, SubscriptionUpdate };

// "+" u ":" c ":" h "+" with h = MD5("+" c "+++" u ":" p "+") as 32 lowercase hex digits;
// `challenge` is the device's 16 bytes taken as text.
std::string challengeAuthString(std::string_view challenge, std::string_view user,
                                std::string_view password);
// "+user:password+".
std::string plainAuthString(std::string_view user, std::string_view password);

// Writes the step-2 payload. The auth string is cut to 255 bytes (its length field is one
// byte); the subscription update carries none.
void writeLoginPayload(ZebOutputStream& out, LoginKind kind,
                       const std::vector<std::uint16_t>& codes, std::string_view auth);

}  // namespace zebplus::detail
