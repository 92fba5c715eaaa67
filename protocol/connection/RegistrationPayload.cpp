/*
 * Builds both log-in auth strings and serialises the one it is given, behind an eight-byte header
 * and the code list, into the caller's stream.
 */
#include "protocol/connection/RegistrationPayload.h"

#include "protocol/connection/Md5.h"
#include "protocol/packet/ZebOutputStream.h"

namespace zebplus::detail {

std::string challengeAuthString(std::string_view challenge, std::string_view user,
                                std::string_view password) {
  std::string text;
  // The password enters only this hashed text: user bob with password pw ends it in +++bob:pw+,
  // and the returned string carries just the digest.
  text.append("+").append(challenge).append("+++").append(user).append(":").append(password).append(
      "+");
  const std::string digest = Md5::hex(text);
  std::string auth;
  auth.append("+").append(user).append(":").append(challenge).append(":").append(digest).append(
      "+");
  return auth;
}

std::string plainAuthString(std::string_view user, std::string_view password) {
  std::string auth;
  auth.append("+").append(user).append(":").append(password).append("+");
  return auth;
}

void writeLoginPayload(ZebOutputStream& out, LoginKind kind,
                       const std::vector<std::uint16_t>& codes, std::string_view auth) {
  if (kind == LoginKind::SubscriptionUpdate) auth = {};
  // The length octet must match the bytes written below: an uncut 300-byte auth would announce 44,
  // while the cut one announces and sends 255.
  if (auth.size() > 255) auth = auth.substr(0, 255);
  out.writeULong(kind == LoginKind::SubscriptionUpdate ? 0 : 0x01000000);
  out.writeOctet(kind == LoginKind::ChallengeResponse ? 1 : 0);
  out.writeOctet(static_cast<unsigned char>(auth.size()));
  out.writeUShort(static_cast<unsigned short>(codes.size()));
  for (std::uint16_t code : codes) out.writeUShort(code);
  if (!auth.empty()) out.write(auth.data(), static_cast<int>(auth.size()));
}

}  // namespace zebplus::detail
