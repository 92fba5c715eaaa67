#pragma once
// Which of the program's languages the window speaks, and the help page that goes with it.
//
// The catalog: the first entry of LANGUAGE ("fr:de", as gettext reads it) that has a
// catalog, its country dropped when only the language has one ("de_AT" -> "de"); "" when
// none has one (the toolkit's own choice from LC_ALL / LC_MESSAGES / LANG then stands).
// The help page: help/help.<language>.xhtml when the window's language has one, else the
// English help/help.xhtml; the language as the catalog names it ("de", "de_AT", "de.UTF-8").
//
//   catalogLanguage("de_AT.UTF-8:fr", {"de", "fr"}) == "de"
//   helpPagePath("de_AT", exists) == "help/help.de.xhtml"   (when that page exists)
//
// Pure; any thread.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lanvo {

std::string catalogLanguage(std::string_view languageList,
                            const std::vector<std::string>& available);

// `exists` tells whether a help page of that path (relative to the resources) is there.
std::string helpPagePath(std::string_view language,
                         const std::function<bool(const std::string&)>& exists);

}  // namespace lanvo
