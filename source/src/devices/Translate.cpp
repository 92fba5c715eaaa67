#include "source/src/devices/Translate.h"

#include <atomic>

namespace lanvo {
namespace {
std::atomic<Translator> g_translator{nullptr};
std::atomic<PluralTranslator> g_pluralTranslator{nullptr};
}  // namespace

void setTranslator(Translator translator) {
  g_translator.store(translator, std::memory_order_release);
}

std::wstring translate(const std::wstring& text) {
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

}  // namespace lanvo
