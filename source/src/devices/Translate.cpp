/*
 * Looks texts up through two replaceable function pointers and fills or takes apart "%s"
 * templates. The UTF-8 helpers look the template up first and insert the arguments afterwards, so
 * one lookup entry serves every value and the arguments themselves are not translated. The two
 * pointers are the only shared state; everything else works on its parameters.
 */
#include "source/src/devices/Translate.h"

#include <atomic>

#include "source/src/devices/Utf8.h"

namespace lanvo {
namespace {
std::atomic<Translator> g_translator{nullptr};
std::atomic<PluralTranslator> g_pluralTranslator{nullptr};
}  // namespace

void setTranslator(Translator translator) {
  g_translator.store(translator, std::memory_order_release);
}

std::wstring translate(const std::wstring& text) {
  // Loaded once into a local, so the pointer tested is the one called even if another thread
  // resets it in between. The acquire pairs with the release in setTranslator.
  Translator t = g_translator.load(std::memory_order_acquire);
  return t ? t(text) : text;
}

void setPluralTranslator(PluralTranslator translator) {
  g_pluralTranslator.store(translator, std::memory_order_release);
}

std::wstring translatePlural(const std::wstring& singular, const std::wstring& plural,
                             unsigned long n) {
  PluralTranslator t = g_pluralTranslator.load(std::memory_order_acquire);
  if (t) return t(singular, plural, n);
  return n == 1 ? singular : plural;
}

std::string filledIn(std::string_view format, std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> values(args);
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Tries to read digits and '$' after the '%'. For "%2$s" index becomes 2 and j ends on the
    // 's'; without the '$' j goes back, so "%5s" counts as no placeholder.
    std::size_t j = i + 1;
    std::size_t index = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9')
      index = index * 10 + static_cast<std::size_t>(format[j++] - '0');
    const bool positional = j > i + 1 && j + 1 < format.size() && format[j] == '$';
    if (positional) ++j;
    else j = i + 1;
    if (j < format.size() && format[j] == 's') {
      // Positional placeholders leave `next` alone. For "%0$s" the unsigned subtraction wraps to a
      // huge value, which the bounds check below turns into an empty argument.
      const std::size_t which = positional ? index - 1 : next++;
      if (which < values.size()) out += values[which];
      i = j;
      continue;
    }
    // Not a placeholder: only the '%' is copied here, and the loop goes on with the characters
    // after it.
    out += '%';
  }
  return out;
}

std::string translated(const char* format, std::initializer_list<std::string_view> args) {
  return filledIn(wideToUtf8(translate(utf8ToWide(format))), args);
}

std::string translatedPlural(const char* singular, const char* plural, unsigned long n,
                             std::initializer_list<std::string_view> args) {
  return filledIn(wideToUtf8(translatePlural(utf8ToWide(singular), utf8ToWide(plural), n)), args);
}

bool readBack(std::string_view format, std::string_view text, std::vector<std::string>& args) {
  args.clear();
  // The literal pieces between the placeholders; each argument is what lies between them.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = format.find("%s"); at != std::string_view::npos;
       at = format.find("%s", start)) {
    pieces.push_back(format.substr(start, at - start));
    start = at + 2;
  }
  pieces.push_back(format.substr(start));
  if (!text.starts_with(pieces.front())) return false;
  std::size_t pos = pieces.front().size();
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    const bool last = k + 1 == pieces.size();
    std::size_t end;
    if (last) {
      // The size test keeps the first and last pieces from sharing characters: "a" starts and ends
      // like "a%sa" but is too short for it.
      if (!text.ends_with(pieces[k]) || text.size() < pos + pieces[k].size()) return false;
      end = text.size() - pieces[k].size();
    } else {
      // The earliest match ends the argument: "%s of %s" against "3 of 10" gives "3", then "10".
      // Two adjacent placeholders leave an empty piece and no way to tell where one argument
      // stops, so they are rejected.
      end = pieces[k].empty() ? std::string_view::npos : text.find(pieces[k], pos);
      if (end == std::string_view::npos) return false;
    }
    // Arguments are stored as they are found, so `args` may be partly filled when a later piece
    // fails.
    args.emplace_back(text.substr(pos, end - pos));
    pos = end + pieces[k].size();
  }
  // Without a placeholder the loop never runs, and the text must equal the format exactly.
  return pieces.size() > 1 || text.size() == pos;
}

}  // namespace lanvo
