#pragma once
// The translation hook of the core: every user-visible text the core produces ("Workstation")
// passes through `translate`. The GUI installs the toolkit's lookup at start-up; without one
// the text is returned as written. Install before other threads read texts; `translate` may be
// called from any thread. A text with a count has a plural form for each language
// (`translatePlural`, the toolkit's wxPLURAL); without a lookup it is English's: singular for 1.
//
// lanvo-cli never installs a lookup, so its output, its JSON and the run reports keep their
// English words whatever the desktop's language: scripts read them.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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

// Marks a text for the translation template where it is written (a table, a constant); it is
// looked up later, where it is shown. Returns the text unchanged.
constexpr const char* translatable(const char* text) { return text; }

// The same for a text with a count: its English singular and plural, looked up later with
// `translatedPlural`.
struct PluralText {
  const char* one;
  const char* many;
};
constexpr PluralText translatablePlural(const char* one, const char* many) { return {one, many}; }

// `format` with its placeholders filled in order: "%s" takes the next argument, "%N$s" the
// N-th (a translation may reorder them), "%%" is a percent sign. Missing arguments stay empty.
std::string filledIn(std::string_view format, std::initializer_list<std::string_view> args);

// The UTF-8 `format` looked up through `translate`, then filled in as above.
std::string translated(const char* format, std::initializer_list<std::string_view> args = {});

// The form of `singular`/`plural` for `n` through `translatePlural` (UTF-8), filled in as above.
std::string translatedPlural(const char* singular, const char* plural, unsigned long n,
                             std::initializer_list<std::string_view> args);

// The arguments that fill the (untranslated) `format`'s "%s" placeholders in order to make
// `text`, or false when `text` is not of that form. Inverse of filledIn for texts made with it.
bool readBack(std::string_view format, std::string_view text, std::vector<std::string>& args);

}  // namespace lanvo
