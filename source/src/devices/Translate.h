#pragma once
// The translation hook of the core: every user-visible text the core produces ("Workstation")
// passes through `translate`. The GUI installs the toolkit's lookup at start-up; without one
// the text is returned as written. Install before other threads read texts; `translate` may be
// called from any thread.
#include <string>

namespace lanvo {

using Translator = std::wstring (*)(const std::wstring& text);

// nullptr restores the identity.
void setTranslator(Translator translator);

std::wstring translate(const std::wstring& text);

}  // namespace lanvo
