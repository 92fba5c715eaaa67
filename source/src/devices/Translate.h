#pragma once
// The translation hook of the core: every user-visible text the core produces ("Workstation")
// passes through `translate`. The GUI installs the toolkit's lookup at start-up; without one
// the text is returned as written. Install before other threads read texts; `translate` may be
// called from any thread. A text with a count has a plural form for each language
// (`translatePlural`, the toolkit's wxPLURAL); without a lookup it is English's: singular for 1.
#include <string>

namespace lanvo {

using Translator = std::wstring (*)(const std::wstring& text);

// nullptr restores the identity.
void setTranslator(Translator translator);

std::wstring translate(const std::wstring& text);

using PluralTranslator = std::wstring (*)(const std::wstring& singular, const std::wstring& plural,
                                          unsigned long n);

// nullptr restores English's rule.
void setPluralTranslator(PluralTranslator translator);

// The form of `singular`/`plural` for the count `n` (the text still holds its placeholder).
std::wstring translatePlural(const std::wstring& singular, const std::wstring& plural,
                             unsigned long n);

}  // namespace lanvo
