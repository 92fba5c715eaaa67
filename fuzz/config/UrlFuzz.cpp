// Fuzz target over device URLs: UrlParts split and join (what a configuration job builds and
// takes apart again) and the library's URL parser (what a connection reads). Device texts
// and typed values reach both.
//
// Checked beyond "no crash": a split of a join gives the same parts again wherever no part
// holds a character that ends another part (the application's parts never do: an address,
// a port number, a login). Where one does (a path with ':' after an empty port) the split
// reads the text differently; that is left as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/transport/Url.h"
#include "source/src/config/UrlParts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> bytes(data, data + size);
  const std::string text(bytes.data(), bytes.size());

  const lanvo::UrlParts parts = lanvo::UrlParts::split(text);
  const std::string joined = parts.join();
  auto free = [](const std::string& part, const char* enders) {
    return part.find_first_of(enders) == std::string::npos;
  };
  const bool plain =
      free(parts.scheme, ":") && free(parts.user, ":/@") && free(parts.password, "/@") &&
      free(parts.host, ":/@") && free(parts.port, "/@") && free(parts.path, ":@") &&
      (!parts.user.empty() || parts.password.empty());  // join writes no login without a user
  if (plain && lanvo::UrlParts::split(joined) != parts) std::abort();

  // The library reads C strings: the text up to its first zero byte.
  const zebplus::detail::Url url = zebplus::detail::Url::parse(text.c_str());
  if (url.user.size() > zebplus::detail::Url::kMaxUser) std::abort();
  if (url.password.size() > zebplus::detail::Url::kMaxPassword) std::abort();
  if (!url.invalid && url.port == 0) std::abort();
  (void)url.ipv4();
  (void)zebplus::detail::Url::parse(joined.c_str());
  return 0;
}
