// The core's translation hook with placeholders: a translation may reorder the arguments, and
// a text made from a format is read back into its arguments (how the window shows a run's
// English reasons in the user's language).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/src/devices/Translate.h"

namespace lanvo {
namespace {

TEST(Translate, PlaceholdersFilledInOrderOrByPosition) {
  struct Case {
    const char* format;
    const char* filled;
  };
  const Case cases[] = {
      {"%s is in use by %s", "10.0.0.5 is in use by 02-00"},
      {"%2$s hat %1$s", "02-00 hat 10.0.0.5"},  // a translation that reorders
      {"%1$s, %1$s", "10.0.0.5, 10.0.0.5"},     // one argument twice
      {"100%% of %s", "100% of 10.0.0.5"},      // a percent sign
      {"%s, %s, %s", "10.0.0.5, 02-00, "},      // a missing argument stays empty
      {"%d %", "%d %"},                         // not ours: left as written
  };
  for (const Case& c : cases) EXPECT_EQ(filledIn(c.format, {"10.0.0.5", "02-00"}), c.filled);
}

TEST(Translate, TextsReadBackAgainstTheirFormat) {
  struct Case {
    const char* format;
    const char* text;
    bool matches;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"no answer", "no answer", true, {}},
      {"no answer", "no answer at all", false, {}},
      {"refused the name (error %s)", "refused the name (error 0x70)", true, {"0x70"}},
      {"refused the name (error %s)", "refused the DNS server (error 0x70)", false, {}},
      {"%s is in use by %s", "10.0.0.5 is in use by 02-00", true, {"10.0.0.5", "02-00"}},
      {"%s is in use by %s", "10.0.0.5 is free", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    EXPECT_EQ(readBack(c.format, c.text, args), c.matches) << c.format << " / " << c.text;
    if (c.matches) {
      EXPECT_EQ(args, c.args) << c.text;
    }
  }
}

TEST(Translate, WithoutAHookTheTextIsEnglish) {
  EXPECT_EQ(translated("%s goes to %s", {"10.0.0.5", "02-00"}), "10.0.0.5 goes to 02-00");
  EXPECT_EQ(translatedPlural("%s device", "%s devices", 1, {"1"}), "1 device");
  EXPECT_EQ(translatedPlural("%s device", "%s devices", 3, {"3"}), "3 devices");
  setTranslator([](const std::wstring& text) {
    return text == L"%s goes to %s" ? std::wstring(L"%2$s bekommt %1$s") : text;
  });
  EXPECT_EQ(translated("%s goes to %s", {"10.0.0.5", "02-00"}), "02-00 bekommt 10.0.0.5");
  setTranslator(nullptr);
}

}  // namespace
}  // namespace lanvo
