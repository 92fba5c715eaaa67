/*
 * Keeps one process-wide translation function in an atomic pointer and sends texts through it, or
 * returns them unchanged when none is set.
 */
#include "source/src/devices/Translate.h"

#include <atomic>

namespace lanvo {
namespace {
std::atomic<Translator> g_translator{nullptr};
}

void setTranslator(Translator translator) {
  g_translator.store(translator, std::memory_order_release);
}

std::wstring translate(const std::wstring& text) {
  // One load serves both the test and the call, so a concurrent reset to nullptr cannot come
  // between them.
  Translator t = g_translator.load(std::memory_order_acquire);
  return t ? t(text) : text;
}

}  // namespace lanvo
