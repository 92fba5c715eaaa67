/*
 * Draws a window that is either a ring of running dots or a still bitmap, with the playing flag
 * choosing between them in the paint handler. While playing, a repeating timer advances the frame
 * counter and asks for a repaint; the painting itself changes no state. Play and Stop switch the
 * flag, the timer and the accessible role together, so they have to stay in step. The dot drawing
 * is static and shared by the window and the off-screen image renderer.
 */
#include "source/src/BusyIndicator.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/dcbuffer.h>

#include "source/src/AccessibleNames.h"
#include "source/src/ThemeColours.h"

const wxColour BusyIndicator::kDotColour(0x3d, 0x7f, 0xc1);

namespace {

// The geometry in 96ths of the square: the dots' ring, the newest dot's radius, how much
// each older dot loses, and the smallest dot still drawn.
constexpr double kUnits = 96.0;
// The newest dot reaches 34 + 8 = 42 units from the centre, inside the square's half side of 48.
constexpr double kRing = 34.0;
constexpr double kNewest = 8.0;
constexpr double kShrink = 2.0 / 3.0;
constexpr double kSmallest = 2.0;

}  // namespace

BusyIndicator::BusyIndicator(wxWindow* parent, wxWindowID id, const wxSize& size,
                             const wxString& name)
    : wxWindow(parent, id, wxDefaultPosition, size, wxBORDER_NONE, name), timer(this) {
  // The best size is read back from this minimum, so sizers keep the requested size.
  SetMinSize(size);
  // wxAutoBufferedPaintDC needs this style; onPaint then has to fill the whole background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The window names it (the status text); what it is follows what it shows.
  AccessibleNames::setRole(this, AccessibleNames::Role::kImage);
  Bind(wxEVT_PAINT, &BusyIndicator::onPaint, this);
  Bind(wxEVT_TIMER, &BusyIndicator::onTimer, this, timer.GetId());
}

void BusyIndicator::Play() {
  // A repeated call must not restart the ring from frame 0.
  if (playing) return;
  playing = true;
  currentFrame = 0;
  AccessibleNames::setRole(this, AccessibleNames::Role::kAnimation);
  timer.Start(kFrameMs, wxTIMER_CONTINUOUS);
  Refresh();
}

void BusyIndicator::Stop() {
  timer.Stop();
  playing = false;
  AccessibleNames::setRole(this, AccessibleNames::Role::kImage);
  currentFrame = 0;
  Refresh();
}

void BusyIndicator::SetInactiveBitmap(const wxBitmapBundle& bitmap) {
  inactive = bitmap;
  if (!playing) Refresh();
}

void BusyIndicator::onTimer(wxTimerEvent&) {
  // Wraps from 11 to 0: one turn takes 12 x 80 = 960 ms.
  currentFrame = (currentFrame + 1) % kFrames;
  Refresh();
}

wxColour BusyIndicator::shownDotColour() const {
  return ThemeColours::legibleOn(kDotColour, GetBackgroundColour());
}

void BusyIndicator::drawFrame(wxGraphicsContext& gc, double size, int frame,
                              const wxColour& colour) {
  const double unit = size / kUnits;
  const double pi = std::acos(-1.0);
  gc.SetAntialiasMode(wxANTIALIAS_DEFAULT);
  gc.SetPen(*wxTRANSPARENT_PEN);
  gc.SetBrush(gc.CreateBrush(wxBrush(colour)));
  for (int dot = 0; dot < kFrames; ++dot) {
    // Adding kFrames keeps the remainder from going negative: at frame 0, dot 11 has age 1. Age 9
    // has radius 8 - 6 = 2 and is still drawn; ages 10 and 11 are skipped.
    const int age = (frame - dot + kFrames) % kFrames;
    const double radius = kNewest - age * kShrink;
    if (radius < kSmallest) continue;
    // Dot 0 at the top, the others clockwise.
    const double angle = (dot * 30 - 90) * pi / 180;
    const double x = size / 2 + kRing * unit * std::cos(angle);
    const double y = size / 2 + kRing * unit * std::sin(angle);
    const double r = radius * unit;
    gc.DrawEllipse(x - r, y - r, 2 * r, 2 * r);
  }
}

wxImage BusyIndicator::renderFrame(int size, double scale, int frame, const wxColour& colour,
                                   const wxColour& background) {
  const int pixels = static_cast<int>(std::lround(size * scale));
  wxImage image(pixels, pixels);
  image.SetRGB(wxRect(0, 0, pixels, pixels), background.Red(), background.Green(),
               background.Blue());
  {
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    if (!gc) return image;
    // drawFrame works in logical pixels; this maps them onto the larger image.
    gc->Scale(scale, scale);
    drawFrame(*gc, size, frame, colour);
  }  // the context writes the image back when it goes
  return image;
}

void BusyIndicator::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  const wxSize client = GetClientSize();
  if (playing) {
    // The context draws at the display's resolution: a scaled display gets sharp dots.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const double side = std::min(client.x, client.y);
    // Centres the square: a 40 x 24 client area gives side 24 and a shift of 8 across.
    gc->Translate((client.x - side) / 2, (client.y - side) / 2);
    drawFrame(*gc, side, currentFrame, shownDotColour());
    return;
  }
  if (!inactive.IsOk()) return;
  const wxBitmap bitmap = inactive.GetBitmapFor(this);
  const wxSize shown = bitmap.GetLogicalSize();
  dc.DrawBitmap(bitmap, (client.x - shown.x) / 2, (client.y - shown.y) / 2, true);
}
