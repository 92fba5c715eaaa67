#pragma once
// Finds the texts of a window that do not get the room they need, as a translation longer than
// the English one would leave them: a label, button, choice or check box smaller than the size
// the toolkit measures for its text, a group box narrower than its title, a toolbar tool cut
// short or pushed off the bar, a list column narrower than its header, a list that scrolls
// sideways, a control reaching out of its parent, a window larger than its screen. GUI thread
// only; the window must be shown (sizes are the toolkit's, taken on screen).

#include <string>
#include <vector>

class wxWindow;

namespace guitest {

// What does not fit in the top-level window `top` and everything shown inside it, each naming
// the control ("wxButton "Konfiguration anwenden" is 120x30, its text needs 171x30"); empty
// when every text fits.
std::vector<std::string> clippedControls(const wxWindow* top);

}  // namespace guitest
