// Preferred sizes come from the font: drawn in a frame larger than it prefers, a control's ink
// spans no more than its preferred size (from its left edge, for the left-aligned ones), so a
// layout that gives it that size shows its label whole.
// Also the text control's field beside its divider.
#include <functional>
#include <string>

#include "kit/interface/button.h"
#include "kit/interface/check_box.h"
#include "kit/interface/radio_button.h"
#include "kit/interface/slider.h"
#include "kit/interface/string_view.h"
#include "kit/interface/text_control.h"
#include "kit/interface/text_view.h"
#include "tests/kit/interface/controls_fixture.h"

using controls_test::ControlsTest;
using controls_test::kPanelColor;

namespace {

const BRect kLarge(0, 0, 389, 129);

struct FitCase {
    const char* name;
    std::function<BView*()> make;
    // Controls that spread across whatever width they get (a right-aligned limit label) are
    // checked down only.
    bool acrossToo;
};

TEST_F(ControlsTest, InkSpansNoMoreThanThePreferredSize) {
    const FitCase cases[] = {
        {"box",
         [] { return new BCheckBox(kLarge, "box", "Quit on click (loss of focus)?", nullptr); },
         true},
        {"radio", [] { return new BRadioButton(kLarge, "radio", "RGB", nullptr); }, true},
        {"text", [] { return new BStringView(kLarge, "text", "Copy color as hex or rgb?"); }, true},
        {"heading",
         [] {
             auto* view = new BStringView(kLarge, "heading", "Spyglint jg");
             view->SetFont(be_bold_font);
             view->SetFontSize(24);
             return view;
         },
         true},
        {"slider",
         [] {
             auto* slider = new BSlider(kLarge, "slider", "Window size (square):", nullptr, 20, 200,
                                        B_TRIANGLE_THUMB);
             slider->SetLimitLabels("20", "200");
             slider->SetHashMarks(B_HASH_MARKS_BOTH);
             slider->SetHashMarkCount(45);
             return slider;
         },
         false},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        BView* view = c.make();
        float width = 0;
        float height = 0;
        view->GetPreferredSize(&width, &height);
        EXPECT_GT(width, 10);
        EXPECT_GT(height, 8);

        window->Lock();
        panel->AddChild(view);
        if (auto* control = dynamic_cast<BControl*>(view)) control->MakeFocus(true);
        window->Unlock();
        if (Locked([&] { return window->IsHidden(); })) ShowAndSettle();
        auto pixels = Pixels();
        const BRect frame = WindowFrameOf(c.name);
        BRect ink = InkBounds(*pixels, frame, kPanelColor);
        ASSERT_TRUE(ink.IsValid());
        EXPECT_LE(ink.Height(), height);
        if (c.acrossToo) {
            EXPECT_LE(ink.right - frame.left, width);
        }

        window->Lock();
        view->RemoveSelf();
        delete view;
        window->Unlock();
    }
}

// A button fills whatever frame it gets; at its preferred size the label's ink stays clear of
// the face's border, for a plain and for a default button (whose ring takes room of its own).
TEST_F(ControlsTest, ButtonLabelsFitInsideTheirFace) {
    auto* plain = Add(new BButton(kLarge, "plain", "Add To Deskbar", nullptr));
    auto* ring = Add(new BButton(kLarge.OffsetByCopy(0, 60), "ring", "Okay", nullptr));
    ring->MakeDefault(true);
    for (BButton* button : {plain, ring}) button->ResizeToPreferred();
    ShowAndSettle();

    auto pixels = Pixels();
    for (const char* name : {"plain", "ring"}) {
        SCOPED_TRACE(name);
        const BRect frame = WindowFrameOf(name);
        // The label is the only black ink: the border is a grey.
        BRect text(1e9f, 1e9f, -1e9f, -1e9f);
        for (int32 y = int32(frame.top); y <= int32(frame.bottom); y++) {
            for (int32 x = int32(frame.left); x <= int32(frame.right); x++) {
                if (pixels->PixelAt(x, y).red > 40) continue;
                text = text | BRect(float(x), float(y), float(x), float(y));
            }
        }
        ASSERT_TRUE(text.IsValid());
        const float ring = std::string(name) == "ring" ? 2 : 0;
        EXPECT_GE(text.left - frame.left, ring + 4);
        EXPECT_GE(frame.right - text.right, ring + 4);
        EXPECT_GE(text.top - frame.top, ring + 2);
        EXPECT_GE(frame.bottom - text.bottom, ring + 2);
    }
}

TEST_F(ControlsTest, TextControlShowsItsTextInAFieldRightOfTheDivider) {
    auto* field = Add(
        new BTextControl(BRect(10, 10, 300, 40), "field", "Name:", "abc", new BMessage('Ttxt')));
    EXPECT_STREQ(field->Text(), "abc");
    ASSERT_NE(field->TextView(), nullptr);
    EXPECT_EQ(field->TextView()->Parent(), field);
    EXPECT_GT(field->Divider(), field->StringWidth("Name:"));

    field->SetDivider(80);
    field->SetText("Quorvane");
    EXPECT_STREQ(field->TextView()->Text(), "Quorvane");
    EXPECT_EQ(field->TextView()->Frame().left, 81);
    EXPECT_EQ(field->TextView()->Frame().right, field->Bounds().right - 1);
    ShowAndSettle();

    // The text is drawn inside the field, none of it over the label's side.
    auto pixels = Pixels();
    const BRect frame = WindowFrameOf("field");
    const BRect textView = WindowFrameOf("_input_");
    const BRect ink = InkBounds(*pixels, textView.InsetByCopy(1, 1), {255, 255, 255, 255});
    ASSERT_TRUE(ink.IsValid());
    EXPECT_GE(ink.left, frame.left + 81);
}

}  // namespace
