// The toolbar art: where icons and labels go, the button faces by state, the gradient, and
// that disabled tools keep their white icon and label. Drawn into a memory bitmap.
#include <memory>

#include <gtest/gtest.h>
#include <wx/aui/framemanager.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "source/src/LanvoToolBarArt.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using Layout = LanvoToolBarArt::ButtonLayout;

// The expected points follow from integer arithmetic. First row, text right: icon x is 10 + 3 = 13
// and y is 2 + 30/2 - 20/2 = 7; text x is 13 + 20 + 3 = 36 and y is 2 + 15 - 15/2 = 10.
TEST(ToolBarArt, ButtonLayoutByTextOrientation) {
  // First row with text at the bottom: icon x is 10 + 60/2 - 20/2 = 30 and y is 2 + (50 - 15)/2 -
  // 10 = 9; text x is 10 + 30 - 31/2 + 1 = 26 and y is 2 + 50 - 15 - 1 = 36. The odd sizes pin
  // down the rounding.
  const struct {
    int orientation;
    wxRect rect;
    wxSize bitmap;
    int textWidth, textHeight;
    wxPoint bitmapAt, textAt;
  } cases[] = {
      // Text right of the icon (the main window's case).
      {wxAUI_TBTOOL_TEXT_RIGHT, {10, 2, 60, 30}, {20, 20}, 30, 15, {13, 7}, {36, 10}},
      {wxAUI_TBTOOL_TEXT_RIGHT, {0, 0, 41, 25}, {16, 16}, 0, 13, {3, 4}, {22, 6}},
      {wxAUI_TBTOOL_TEXT_RIGHT, {5, 5, 40, 31}, {0, 0}, 11, 14, {8, 20}, {11, 13}},
      // Text under the icon.
      {wxAUI_TBTOOL_TEXT_BOTTOM, {10, 2, 60, 50}, {20, 20}, 31, 15, {30, 9}, {26, 36}},
      {wxAUI_TBTOOL_TEXT_BOTTOM, {0, 0, 41, 45}, {17, 17}, 10, 13, {12, 8}, {16, 31}},
      // Any other orientation puts everything at the origin.
      {wxAUI_TBTOOL_TEXT_LEFT, {10, 2, 60, 30}, {20, 20}, 30, 15, {0, 0}, {0, 0}},
      {wxAUI_TBTOOL_TEXT_TOP, {10, 2, 60, 30}, {20, 20}, 30, 15, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    Layout l =
        LanvoToolBarArt::buttonLayout(c.rect, c.bitmap, c.textWidth, c.textHeight, c.orientation);
    EXPECT_EQ(l.bitmap, c.bitmapAt) << "orientation " << c.orientation << " rect x " << c.rect.x;
    EXPECT_EQ(l.text, c.textAt) << "orientation " << c.orientation << " rect x " << c.rect.x;
  }
}

TEST(ToolBarArt, ButtonFaceByState) {
  LanvoToolBarArt art;
  wxColour h = art.highlightColour();
  // Pressed wins over hover. Hover, sticky or checked alone gives lightness 170, and checked
  // together with hover or sticky gives 180. An invalid wxColour stands for no face at all.
  const struct {
    int state;
    bool sticky;
    wxColour face;
  } cases[] = {
      {wxAUI_BUTTON_STATE_NORMAL, false, wxColour()},
      {wxAUI_BUTTON_STATE_DISABLED, false, wxColour()},
      {wxAUI_BUTTON_STATE_PRESSED, false, h.ChangeLightness(150)},
      {wxAUI_BUTTON_STATE_PRESSED | wxAUI_BUTTON_STATE_HOVER, false, h.ChangeLightness(150)},
      {wxAUI_BUTTON_STATE_HOVER, false, h.ChangeLightness(170)},
      {wxAUI_BUTTON_STATE_NORMAL, true, h.ChangeLightness(170)},
      {wxAUI_BUTTON_STATE_HOVER | wxAUI_BUTTON_STATE_CHECKED, false, h.ChangeLightness(180)},
      {wxAUI_BUTTON_STATE_CHECKED, true, h.ChangeLightness(180)},
      {wxAUI_BUTTON_STATE_CHECKED, false, h.ChangeLightness(170)},
  };
  for (const auto& c : cases) {
    wxColour face = art.buttonFace(c.state, c.sticky);
    // Validity is compared first, as a state without a face has no colour to compare.
    EXPECT_EQ(face.IsOk(), c.face.IsOk()) << c.state << " sticky " << c.sticky;
    if (c.face.IsOk()) {
      EXPECT_EQ(face, c.face) << c.state << " sticky " << c.sticky;
    }
  }
}

TEST(ToolBarArt, CloneCopiesEverySetting) {
  LanvoToolBarArt art;
  art.SetFlags(wxAUI_TB_TEXT | wxAUI_TB_HORZ_LAYOUT);
  art.SetTextOrientation(wxAUI_TBTOOL_TEXT_BOTTOM);
  wxFont font(13, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD);
  art.SetFont(font);
  // Three different sizes, so that a clone which mixes up two of them fails.
  art.SetElementSize(wxAUI_TBART_SEPARATOR_SIZE, 11);
  art.SetElementSize(wxAUI_TBART_GRIPPER_SIZE, 12);
  art.SetElementSize(wxAUI_TBART_OVERFLOW_SIZE, 17);

  std::unique_ptr<wxAuiToolBarArt> copy(art.Clone());
  // The getters below belong to the base class, so a copy of the wrong type could pass them all;
  // the cast rules that out.
  ASSERT_NE(dynamic_cast<LanvoToolBarArt*>(copy.get()), nullptr);
  EXPECT_EQ(copy->GetFlags(), art.GetFlags());
  EXPECT_EQ(copy->GetTextOrientation(), wxAUI_TBTOOL_TEXT_BOTTOM);
  EXPECT_EQ(copy->GetFont(), font);
  EXPECT_EQ(copy->GetElementSize(wxAUI_TBART_SEPARATOR_SIZE), 11);
  EXPECT_EQ(copy->GetElementSize(wxAUI_TBART_GRIPPER_SIZE), 12);
  EXPECT_EQ(copy->GetElementSize(wxAUI_TBART_OVERFLOW_SIZE), 17);
}

// Draws one tool into a bitmap on the gradient and reads pixels back.
class DrawnTool : public testing::Test {
 protected:
  static constexpr int width = 120;
  static constexpr int height = 60;

  void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, wxS("art")); }
  // A wxFrame is ended with Destroy, not delete, because events for it may still be pending.
  void TearDown() override { frame->Destroy(); }

  wxImage draw(int orientation, int state, const wxString& label, const wxRect& rect) {
    art.SetFlags(wxAUI_TB_TEXT | wxAUI_TB_HORZ_LAYOUT);
    art.SetTextOrientation(orientation);
    // A solid white 20 x 20 icon: if it is drawn whole and unchanged, whitePixels counts exactly
    // 400 in its square.
    wxImage white(20, 20);
    white.SetRGB(wxRect(0, 0, 20, 20), 255, 255, 255);
    wxAuiToolBarItem item;
    item.SetBitmap(wxBitmapBundle(wxBitmap(white)));
    item.SetLabel(label);
    item.SetState(state);

    wxBitmap target(width, height, 24);
    {
      // The inner block ends the DC's life before the bitmap is converted, so the bitmap is no
      // longer selected when its pixels are read. The background goes first, or it would paint
      // over the button.
      wxMemoryDC dc(target);
      art.DrawBackground(dc, frame, wxRect(0, 0, width, height));
      art.DrawButton(dc, frame, item, rect);
    }
    return target.ConvertToImage();
  }

  static wxColour at(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
  }

  // Counts the nearly white pixels. GetBottom and GetRight are the last row and column inside the
  // area, hence <=. The area must lie within the image.
  static int whitePixels(const wxImage& image, const wxRect& area) {
    int n = 0;
    for (int y = area.y; y <= area.GetBottom(); ++y)
      for (int x = area.x; x <= area.GetRight(); ++x)
        if (guitest::colourDistance(at(image, x, y), *wxWHITE) < 10) ++n;
    return n;
  }

  LanvoToolBarArt art;
  wxFrame* frame = nullptr;
};

TEST_F(DrawnTool, BackgroundIsAVerticalGradient) {
  // The 1 x 1 button keeps the tool out of the way: its icon covers at most columns 3 to 22 and
  // rows up to 9, so the points read at column 100 and at row 30 show bare gradient.
  wxImage image =
      draw(wxAUI_TBTOOL_TEXT_RIGHT, wxAUI_BUTTON_STATE_NORMAL, wxS(""), wxRect(0, 0, 1, 1));
  EXPECT_LE(guitest::colourDistance(at(image, 100, 0), LanvoToolBarArt::gradientTop), 4);
  EXPECT_LE(guitest::colourDistance(at(image, 100, height - 1), LanvoToolBarArt::gradientBottom),
            6);
  EXPECT_EQ(at(image, 100, 30), at(image, 5, 30)) << "the same colour across a line";
}

TEST_F(DrawnTool, DisabledToolKeepsWhiteIconAndLabelOnTheRight) {
  // The icon's top left corner is at x 10 + 3 = 13 and y 10 + 40/2 - 20/2 = 20, and the label
  // starts at 13 + 20 + 3 = 36. The icon's pixel count is exact, while the label's depends on the
  // font and gets only a lower bound.
  wxRect rect(10, 10, 100, 40);
  wxImage image = draw(wxAUI_TBTOOL_TEXT_RIGHT, wxAUI_BUTTON_STATE_DISABLED, wxS("Print"), rect);
  // The icon sits at x + 3, vertically centred: every one of its pixels is white.
  EXPECT_EQ(whitePixels(image, wxRect(13, 20, 20, 20)), 400);
  // The label right of it, in white.
  EXPECT_GT(whitePixels(image, wxRect(36, 12, 70, 36)), 15);
  // No face: the gradient shows at the button's corner.
  EXPECT_NE(at(image, 10, 10), art.highlightColour());
}

TEST_F(DrawnTool, LabelAtTheBottom) {
  wxRect rect(10, 2, 100, 56);
  wxImage image = draw(wxAUI_TBTOOL_TEXT_BOTTOM, wxAUI_BUTTON_STATE_NORMAL, wxS("Help"), rect);
  int textHeight = 0;
  {
    wxMemoryDC dc;
    dc.SetFont(art.GetFont());
    // Capitals and descenders together give the full line height, which "Help" alone need not
    // show. With a height of 16, bitmapY becomes 2 + 20 - 10 = 12 and the text strip starts at 2 +
    // 56 - 16 - 1 = 41.
    dc.GetTextExtent(wxS("ABCDHgj"), nullptr, &textHeight);
  }
  // Icon centred horizontally above the text; text in the bottom strip.
  int bitmapY = 2 + (56 - textHeight) / 2 - 10;
  EXPECT_EQ(whitePixels(image, wxRect(50, bitmapY, 20, 20)), 400);
  EXPECT_GT(whitePixels(image, wxRect(10, 2 + 56 - textHeight - 1, 100, textHeight)), 10);
  // The area left of the icon and above its top row must hold no white, so a label drawn at the
  // top would be noticed.
  EXPECT_EQ(whitePixels(image, wxRect(10, 2, 35, bitmapY - 2)), 0);
}

TEST_F(DrawnTool, PressedAndHoveredFacesAreFramedInTheHighlightColour) {
  wxRect rect(10, 10, 60, 40);
  // The button covers columns 10 to 69 and rows 10 to 49, so (40, 10) lies on its top edge and
  // (12, 45) on the face, clear of the icon at 13 to 32 by 20 to 39.
  for (int state : {wxAUI_BUTTON_STATE_PRESSED, wxAUI_BUTTON_STATE_HOVER}) {
    wxImage image = draw(wxAUI_TBTOOL_TEXT_RIGHT, state, wxS(""), rect);
    // The 1-pixel frame is anti-aliased: it need only be nearer the highlight colour than
    // the face or the gradient it lies on.
    wxColour frameColour = at(image, 40, 10);
    int toHighlight = guitest::colourDistance(frameColour, art.highlightColour());
    EXPECT_LT(toHighlight, guitest::colourDistance(frameColour, art.buttonFace(state, false)))
        << state;
    // The gradient sample comes from the same row, right of the button, because the gradient
    // changes from row to row.
    EXPECT_LT(toHighlight, guitest::colourDistance(frameColour, at(image, 100, 10))) << state;
    EXPECT_LE(guitest::colourDistance(at(image, 12, 45), art.buttonFace(state, false)), 2) << state;
  }
}

}  // namespace
