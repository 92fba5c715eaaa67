/*
 * Checks the text form of registry values and the mapping of key names to folder names. Values go
 * through formatValues and parseValues and must come back unchanged, while damaged lines are
 * dropped without losing their neighbours.
 */
#include "platform/detail/RegistryFile.h"

#include <gtest/gtest.h>

namespace platform::registry::detail {
namespace {

TEST(RegistryFile, FormatAndParseRoundTrip) {
  std::vector<NamedValue> values(3);
  values[0].name = "";
  // The explicit length 10 counts the bytes after C++ escapes: quote, backslash, tab, 0x7f and a
  // two-byte UTF-8 letter must all survive.
  values[0].value.text = std::string("a\"b\\c\td\x7f\xc3\xa9", 10);
  values[1].name = "Count \"x\"";
  values[1].value.type = ValueType::DWord;
  values[1].value.dword = 0xffffffffu;
  values[2].name = "Empty";
  std::vector<NamedValue> back = parseValues(formatValues(values));
  ASSERT_EQ(back.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].name, values[i].name);
    EXPECT_EQ(back[i].value.type, values[i].value.type);
    EXPECT_EQ(back[i].value.text, values[i].value.text);
    EXPECT_EQ(back[i].value.dword, values[i].value.dword);
  }
}

TEST(RegistryFile, ParseSkipsWhatItDoesNotUnderstand) {
  const char* text =
      "; a comment\n"
      "# another\n"
      "\n"
      "\"ok\"=\"1\"\r\n"
      "\"noquote=\"x\"\n"
      "\"bad\"=dword:123456789\n"
      "\"bad2\"=dword:\n"
      "\"bad3\"=\"unterminated\n"
      "\"bad4\"=\"esc\\q\"\n"
      "\"bad5\"=\"x\" trailing\n"
      "\"bad6\"=hex:00\n"
      "\"Dup\"=\"first\"\n"
      "\"dup\"=dword:2\n"
      "  \"last\"=dword:DeadBeef";
  std::vector<NamedValue> values = parseValues(text);
  // Only "ok", "Dup" and "last" survive. The second "dup" replaces type and value but keeps the
  // first spelling and place, and the last line needs no newline.
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, "ok");
  EXPECT_EQ(values[0].value.text, "1");
  EXPECT_EQ(values[1].name, "Dup");
  EXPECT_EQ(values[1].value.type, ValueType::DWord);
  EXPECT_EQ(values[1].value.dword, 2u);
  EXPECT_EQ(values[2].value.dword, 0xdeadbeefu);
}

TEST(RegistryFile, KeyNamesMapToSafeFolderNames) {
  struct Case {
    const char* name;
    const char* folder;
  } cases[] = {{"Nivex", "Nivex"},       {"a/b", "a%2fb"}, {"50%", "50%25"},
               {".values", "%2evalues"}, {"..", "%2e."},   {"x.y", "x.y"}};
  for (const Case& c : cases) {
    // Only a leading dot is encoded, so a key called ".values" cannot collide with the .values
    // file that holds a key's values.
    EXPECT_EQ(encodeKeyName(c.name), c.folder);
    EXPECT_EQ(decodeKeyName(c.folder), c.name);
  }
  EXPECT_TRUE(sameName("SOFTWARE", "software"));
  EXPECT_FALSE(sameName("abc", "abd"));
  EXPECT_FALSE(sameName("abc", "ab"));
}

}  // namespace
}  // namespace platform::registry::detail
