#pragma once
// The status line's busy indicator: twelve dots running round, the newest largest and the
// ones behind it shrinking away, drawn afresh for every frame. A GIF animation is one
// bitmap size and shows enlarged and soft on a scaled display (GDK_SCALE=2); these dots are
// drawn as vector shapes at the display's own resolution, in the window's accent blue
// lightened as far as a dark theme needs.
//
// While it is not playing it shows its inactive image (the last run's result) from a bitmap
// bundle, sharp at every scale too. The interface is the one the window used of the
// toolkit's animation control: Play, Stop, IsPlaying, SetInactiveBitmap.
//
// GUI thread only.

#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/window.h>

class BusyIndicator : public wxWindow {
 public:
  static constexpr int kFrames = 12;
  static constexpr int kFrameMs = 80;
  // The dots' colour on a white background.
  static const wxColour kDotColour;

  BusyIndicator(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& name);

  void Play();
  void Stop();  // shows the inactive image from now on
  bool IsPlaying() const { return playing; }
  void SetInactiveBitmap(const wxBitmapBundle& bitmap);
  const wxBitmapBundle& inactiveBitmap() const { return inactive; }
  int frame() const { return currentFrame; }
  // The dots' colour on this window's background.
  wxColour shownDotColour() const;

  // One frame of the dots in a square of `size` logical pixels.
  static void drawFrame(wxGraphicsContext& gc, double size, int frame, const wxColour& colour);
  // The same into an image of `scale` times `size` pixels on `background`, as a display of
  // that scale shows it.
  static wxImage renderFrame(int size, double scale, int frame, const wxColour& colour,
                             const wxColour& background);

 private:
  wxSize DoGetBestClientSize() const override { return GetMinSize(); }
  void onPaint(wxPaintEvent& event);
  void onTimer(wxTimerEvent& event);

  wxTimer timer;
  wxBitmapBundle inactive;
  bool playing = false;
  int currentFrame = 0;
};
