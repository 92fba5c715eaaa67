// Device URLs split into their six parts and joined again.
#include <gtest/gtest.h>

#include "source/src/config/UrlParts.h"

namespace lanvo {
namespace {

TEST(UrlParts, SplitTable) {
  struct Case {
    const char* text;
    UrlParts parts;
  };
  const Case cases[] = {
      {"http://10.0.0.5:80", {"http", "", "", "10.0.0.5", "80", ""}},
      {"http://techuser@192.168.0.30:80", {"http", "techuser", "", "192.168.0.30", "80", ""}},
      {"http://user:secret@host:8080/path/x",
       {"http", "user", "secret", "host", "8080", "/path/x"}},
      {"user/pw@host", {"", "user", "pw", "host", "", ""}},
      {"host/index.html", {"", "", "", "host", "", "/index.html"}},
      {"host", {"", "", "", "host", "", ""}},
      {"zebp://h:", {"zebp", "", "", "h", "", ""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlParts::split(c.text), c.parts) << c.text;
}

TEST(UrlParts, JoinTable) {
  struct Case {
    UrlParts parts;
    const char* text;
  };
  const Case cases[] = {
      {{"http", "", "", "10.0.0.5", "80", ""}, "http://10.0.0.5:80"},
      {{"http", "techuser", "", "10.0.0.5", "80", ""}, "http://techuser@10.0.0.5:80"},
      {{"http", "u", "p", "h", "", "/a"}, "http://u:p@h/a"},
      {{"", "", "p", "h", "", ""}, "h"},  // a password without user is dropped
  };
  for (const Case& c : cases) EXPECT_EQ(c.parts.join(), c.text);
}

TEST(UrlParts, SplitThenJoinKeepsDeviceUrls) {
  for (const char* text :
       {"http://10.0.0.5:80", "http://techuser@10.0.0.5:8080", "http://u:p@h:1/x/y"})
    EXPECT_EQ(UrlParts::split(text).join(), text);
}

}  // namespace
}  // namespace lanvo
