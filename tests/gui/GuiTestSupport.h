#pragma once
// Support for the GUI tests: the toolkit is started once per test program (with the PNG and
// JPEG handlers, as the program registers them), toolkit assertions fail the running test,
// and a test can run the event loop for a while or photograph the X screen.

#include <functional>
#include <string>

#include <wx/colour.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace guitest {

// Runs the event loop for `ms` milliseconds (timers fire, windows paint).
void runEventLoopFor(int ms);

// Runs the event loop in steps of 50 ms until `done` holds or `ms` (stretched by
// LANVO_TEST_TIME_SCALE, tests/TimeScale.h) have passed by the clock; whether it holds.
bool waitFor(const std::function<bool()>& done, int ms);

// `ms` stretched by LANVO_TEST_TIME_SCALE.
int scaledMs(int ms);

// Bounds a step that may open a modal dialog: a dialog runs a nested event loop that the
// test cannot leave by itself, so a dialog nobody answers would hold the test until CTest's
// time-out. If the deadline (`ms`, stretched) passes while this object lives, the test fails
// saying what it was waiting for, and every modal dialog is closed so that the step returns.
class ModalDeadline {
 public:
  ModalDeadline(int ms, std::string awaited);
  ~ModalDeadline();
  ModalDeadline(const ModalDeadline&) = delete;
  ModalDeadline& operator=(const ModalDeadline&) = delete;
  bool expired() const { return expired_; }

 private:
  void expire();
  std::string awaited_;
  int givenMs_;
  wxTimer timer_;
  bool expired_ = false;
};

// The deleter of a test's window (std::unique_ptr<Window, WindowCloser>): the toolkit's own
// Destroy, which deletes it once its pending events are handled.
struct WindowCloser {
  void operator()(wxWindow* w) const { w->Destroy(); }
};

// The whole X screen, taken with ImageMagick's import; an invalid image on failure.
wxImage screenshot();

// How far apart two colours are: the largest difference of the three channels.
int colourDistance(const wxColour& a, const wxColour& b);

// The text tesseract reads in `area` of `shot` (pixels of the image), prepared as a reader's
// eye needs it: grey, light text on dark turned round, enlarged three times, thresholded.
// `options` go to tesseract as they are (a page segmentation mode, a character whitelist).
// `threshold`: the grey level, in per cent, below which a pixel counts as ink; higher for
// the toolkit's grey text (column headers).
std::string readText(const wxImage& shot, const wxRect& area, const std::string& options = "",
                     int threshold = 55);

// `text` (UTF-8) with every run of characters other than letters (ASCII's and the accented
// Latin ones of the translations), digits, '.' and '-' made one space:
// what is left of a line once OCR's stray frame strokes and line breaks are set aside.
std::string words(const std::string& text);

}  // namespace guitest
