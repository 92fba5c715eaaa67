// The window's language: LANGUAGE's first entry with a catalog, and the help page that goes
// with the window's language (English where the language has none).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "source/src/devices/LanguageChoice.h"

namespace lanvo {
namespace {

TEST(LanguageChoice, FirstEntryOfLanguageWithACatalog) {
  const std::vector<std::string> available = {"de", "fr", "es", "pt_BR"};
  struct Case {
    const char* language;
    const char* chosen;
  };
  const Case cases[] = {
      {"de", "de"},
      {"de_AT", "de"},        // the country's catalog is missing: the language's
      {"de_AT.UTF-8", "de"},  // the codeset names no other language
      {"fr:de", "fr"},
      {"it:es", "es"},  // the first with a catalog
      {"pt_BR:pt", "pt_BR"},
      {"pt:de", "de"},  // "pt" has no catalog of its own; pt_BR is not pt
      {"it", ""},       // none: the toolkit's choice stands
      {"", ""},
      {"::", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(catalogLanguage(c.language, available), c.chosen) << c.language;
}

TEST(LanguageChoice, HelpPageOfTheWindowsLanguageElseEnglish) {
  const std::set<std::string> pages = {"help/help.xhtml", "help/help.de.xhtml",
                                       "help/help.fr.xhtml", "help/help.pt_BR.xhtml"};
  const auto exists = [&](const std::string& path) { return pages.contains(path); };
  struct Case {
    const char* language;
    const char* page;
  };
  const Case cases[] = {
      {"de", "help/help.de.xhtml"},
      {"de_AT", "help/help.de.xhtml"},  // the language's page
      {"de_DE.UTF-8", "help/help.de.xhtml"},
      {"fr", "help/help.fr.xhtml"},
      {"pt_BR", "help/help.pt_BR.xhtml"},
      {"pt", "help/help.xhtml"},
      {"es", "help/help.xhtml"},  // no such page: English
      {"en", "help/help.xhtml"},
      {"", "help/help.xhtml"},
      {"../de", "help/help.xhtml"},  // not a language: never a path
  };
  for (const Case& c : cases) EXPECT_EQ(helpPagePath(c.language, exists), c.page) << c.language;
}

}  // namespace
}  // namespace lanvo
