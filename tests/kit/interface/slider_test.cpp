// BSlider: how positions map onto the range, and the two messages while dragging and on keys.
#include "kit/interface/slider.h"
#include "tests/kit/interface/controls_fixture.h"

using controls_test::ControlsTest;
using testing_support::wait_for;

namespace {

// Tests a slider in two settings: unattached, where positions, values and limits are set directly
// and read back, and in a shown window driven by pointer and key input from the headless display.
// AddSlider gives the slider one message for each change and another for the end of a gesture, and
// the log gathers both in order. The window tests wait for the log to reach its expected length
// before they compare it.
const BRect kFrame(0, 0, 300, 60);

struct PositionCase {
    int32 min;
    int32 max;
    float position;
    int32 value;
};

TEST(SliderTest, PositionMapsOntoTheRangeRounded) {
    // A position is the value's share of the range: for 3 in 2..10 it is (3 - 2) / 8 = 0.125, and
    // the way back is 2 + 0.125 * 8 = 3.
    const PositionCase cases[] = {
        {2, 10, (3.0f - 2) / 8, 3},         // the settings window's stored level
        {20, 200, (30.0f - 20) / 180, 30},  // and its stored window size
        {20, 200, (80.0f - 20) / 180, 80},
        {0, 10, 0.04f, 0},  // 0.4 rounds down
        {0, 10, 0.05f, 1},  // 0.5 rounds up
        {0, 10, -1.0f, 0},  // clamped
        {0, 10, 2.0f, 10},
        {-5, 5, 0.5f, 0},
        {7, 7, 0.9f, 7},  // an empty range
    };
    for (const PositionCase& c : cases) {
        BSlider slider(kFrame, "slider", "Slider", nullptr, c.min, c.max);
        slider.SetPosition(c.position);
        EXPECT_EQ(slider.Value(), c.value) << c.min << ".." << c.max << " at " << c.position;
    }

    BSlider slider(kFrame, "slider", "Slider", nullptr, 0, 10);
    EXPECT_EQ(slider.Value(), 0);  // starts at the minimum
    slider.SetValue(50);
    EXPECT_EQ(slider.Value(), 10);
    slider.SetValue(5);
    EXPECT_FLOAT_EQ(slider.Position(), 0.5f);
    // New limits pull the current value inside them, so 5 becomes 6.
    slider.SetLimits(6, 8);
    EXPECT_EQ(slider.Value(), 6);
}

class SliderWindowTest : public ControlsTest {
protected:
    BSlider* AddSlider(thumb_style style, const char* name = "slider", float top = 10) {
        auto* slider = new BSlider(BRect(10, top, 310, top + 70), name,
                                   "Level:", new BMessage('Tend'), 0, 100, style);
        slider->SetModificationMessage(new BMessage('Tmod'));
        slider->SetLimitLabels("0", "100");
        slider->SetHashMarks(B_HASH_MARKS_BOTTOM);
        slider->SetHashMarkCount(11);
        return AddLogged(slider);
    }
    // The point on the screen where the thumb's centre stands for `value`.
    BPoint ScreenPointFor(BSlider* slider, int32 value) {
        return Locked([&] {
            BRect bar = slider->BarFrame();
            BRect thumb = slider->ThumbFrame();
            // Dividing by 100 fits only the 0..100 range that AddSlider sets.
            float x = bar.left + bar.Width() * float(value) / 100;
            // Rounding to a whole pixel moves the point by half a pixel at most, which is under
            // half a value step while the bar is wider than 100 pixels, so the slider still rounds
            // to `value`.
            return slider->ConvertToScreen(
                BPoint(std::floor(x + 0.5f), (thumb.top + thumb.bottom) / 2));
        });
    }
};

TEST_F(SliderWindowTest, DraggingSendsModificationsThenTheMessageOnRelease) {
    BSlider* sliders[] = {AddSlider(B_TRIANGLE_THUMB, "triangle", 10),
                          AddSlider(B_BLOCK_THUMB, "block", 100)};
    // Starting at 30 puts the thumb under the press below, so the press itself changes nothing and
    // the first value logged is 40.
    for (BSlider* slider : sliders) slider->SetValue(30);
    ShowAndSettle();

    for (BSlider* slider : sliders) {
        SCOPED_TRACE(slider->Name());
        // Both sliders write to one log, so each pass counts from where the earlier one stopped.
        const size_t start = log->Count();
        display().MovePointer(ScreenPointFor(slider, 30));
        display().PressButtons(B_PRIMARY_MOUSE_BUTTON);
        for (int32 value : {40, 50, 60, 70}) display().MovePointer(ScreenPointFor(slider, value));
        ASSERT_TRUE(wait_for([&] { return log->Count() >= start + 4; }, {window, log}));
        ASSERT_TRUE(Settle());
        // Nothing final while the button is held.
        EXPECT_EQ(log->Count(), start + 4);
        display().ReleaseButtons(B_PRIMARY_MOUSE_BUTTON);
        ASSERT_TRUE(wait_for([&] { return log->Count() == start + 5; }, {window, log}));

        std::vector<uint32> codes = log->Codes();
        std::vector<int32> values = log->Values();
        codes.erase(codes.begin(), codes.begin() + long(start));
        values.erase(values.begin(), values.begin() + long(start));
        EXPECT_EQ(codes, (std::vector<uint32>{'Tmod', 'Tmod', 'Tmod', 'Tmod', 'Tend'}));
        EXPECT_EQ(values, (std::vector<int32>{40, 50, 60, 70, 70}));
        EXPECT_EQ(Locked([&] { return slider->Value(); }), 70);
    }
}

TEST_F(SliderWindowTest, ArrowKeysStepAndSendBothMessages) {
    BSlider* slider = AddSlider(B_TRIANGLE_THUMB);
    slider->SetKeyIncrementValue(5);
    ShowAndSettle();

    // Tab moves the focus to the slider, which the following keys need.
    Type("\t");
    Type("\x1d");  // right
    Type("\x1e");  // up
    Type("\x1c");  // left
    Type("\x01");  // Home: to the minimum
    Type("\x1c");  // left at the minimum: nothing
    // Four keys change the value, 0 to 5, 10, 5 and 0, with two messages each. Settling afterwards
    // gives a wrong ninth message time to show up.
    ASSERT_TRUE(wait_for([&] { return log->Count() >= 8; }, {window, log}));
    ASSERT_TRUE(Settle());

    EXPECT_EQ(log->Codes(), (std::vector<uint32>{'Tmod', 'Tend', 'Tmod', 'Tend', 'Tmod', 'Tend',
                                                 'Tmod', 'Tend'}));
    EXPECT_EQ(log->Values(), (std::vector<int32>{5, 5, 10, 10, 5, 5, 0, 0}));
}

}  // namespace
