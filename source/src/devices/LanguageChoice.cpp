/*
 * Matches a language setting against what is installed, going from the exact tag to the bare
 * language. Both public functions first cut the codeset and modifier, then try the tag with its
 * country and without it. They differ in the fallback: one returns an empty string, the other the
 * English page.
 */
#include "source/src/devices/LanguageChoice.h"

#include <algorithm>

namespace lanvo {
namespace {

// "de_AT.UTF-8@euro" -> "de_AT": the codeset and the modifier name no other language.
std::string withoutCodeset(std::string_view language) {
  return std::string(language.substr(0, language.find_first_of(".@")));
}

// "de_AT" -> "de".
std::string languageOnly(const std::string& language) {
  return language.substr(0, language.find('_'));
}

bool has(const std::vector<std::string>& available, const std::string& language) {
  return !language.empty() &&
         std::find(available.begin(), available.end(), language) != available.end();
}

}  // namespace

std::string catalogLanguage(std::string_view languageList,
                            const std::vector<std::string>& available) {
  std::size_t start = 0;
  // With `<=`, an empty list or a trailing ':' yields one empty entry, which `has` rejects. For
  // the last entry `colon` is the list's size, so `start` then passes it and the loop ends.
  while (start <= languageList.size()) {
    const std::size_t colon = std::min(languageList.find(':', start), languageList.size());
    const std::string entry = withoutCodeset(languageList.substr(start, colon - start));
    if (has(available, entry)) return entry;
    if (has(available, languageOnly(entry))) return languageOnly(entry);
    start = colon + 1;
  }
  return {};
}

std::string helpPagePath(std::string_view language,
                         const std::function<bool(const std::string&)>& exists) {
  const std::string english = "help/help.xhtml";
  const std::string full = withoutCodeset(language);
  // Only a plain language tag names a file: nothing of it may leave the help folder.
  const bool plain = std::all_of(full.begin(), full.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  });
  // A tag with a digit or '-', such as "pt-BR", gets the English page.
  if (full.empty() || !plain) return english;
  for (const std::string& tag : {full, languageOnly(full)}) {
    const std::string page = "help/help." + tag + ".xhtml";
    if (exists(page)) return page;
  }
  return english;
}

}  // namespace lanvo
