// ScaledWindow: the kit's logical requests reach a native window of device pixels in device
// pixels, and its events come back in logical ones with the pointer's device pixel kept.
#include "kit/display/scaled_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/display_events.h"
#include "kit/graphics/bitmap.h"

using kit::DeviceScale;

namespace {

using kit::NativeWindow;
using kit::NativeWindowParams;
using kit::ScaledWindow;
namespace field = kit::event_field;

// What a native window was asked, in its own (device) pixels.
struct Asked {
    // Copied from the params the factory is called with, so it holds the frame the native window
    // is created at.
    BRect frame;
    std::vector<BPoint> moves;
    // Width in x and height in y, as ResizeTo passed them.
    std::vector<BPoint> sizes;
    // One call packed into a rectangle: left is the least width, top the greatest width, right the
    // least height and bottom the greatest height.
    std::vector<BRect> limits;
    std::vector<BRect> presented;
    // The port given to the native window; the test delivers events through it as that window
    // would.
    std::shared_ptr<kit::WindowEventPort> port;
};

// Stands in for the platform's window and writes each request into an Asked that the test owns, so
// the record outlives the window. The Asked must outlive the Recorder, which holds a bare pointer
// to it.
class Recorder final : public NativeWindow {
public:
    explicit Recorder(Asked* asked) : fAsked(asked) {}
    void SetTitle(const char*) override {}
    void SetAttributes(window_look, window_feel, uint32) override {}
    void SetSizeLimits(float minW, float maxW, float minH, float maxH) override {
        fAsked->limits.push_back(BRect(minW, maxW, minH, maxH));
    }
    void MoveTo(BPoint leftTop) override { fAsked->moves.push_back(leftTop); }
    void ResizeTo(float w, float h) override { fAsked->sizes.push_back(BPoint(w, h)); }
    void Show() override {}
    void Hide() override {}
    void Activate(bool) override {}
    void Minimize(bool) override {}
    void Raise() override {}
    void Present(const BBitmap&, BRect area) override { fAsked->presented.push_back(area); }
    void SetWantsPointerEverywhere(bool) override {}
    status_t DockInTray(bool) override { return B_OK; }
    void UndockFromTray() override {}

private:
    Asked* fAsked;
};

class Inbox final : public kit::WindowEventPort::Receiver {
public:
    // The receiver takes ownership of the event, which is why the tests release() what they
    // deliver.
    void DisplayEvent(BMessage* event) override { events.emplace_back(event); }
    std::vector<std::unique_ptr<BMessage>> events;
};

TEST(ScaledWindow, RequestsReachTheNativeWindowInDevicePixels) {
    Inbox inbox;
    auto port = std::make_shared<kit::WindowEventPort>(&inbox);
    Asked asked;
    NativeWindowParams params;
    params.frame = BRect(10, 20, 110, 60);  // 101 by 41 logical pixels
    params.port = port;
    auto window =
        ScaledWindow::Create(params, DeviceScale{2, 2.0f}, [&](const NativeWindowParams& p) {
            asked.frame = p.frame;
            asked.port = p.port;
            return std::make_unique<Recorder>(&asked);
        });
    ASSERT_TRUE(window);
    // Edges are inclusive, so the far edge scales as the pixel after it, less one: right is (110 +
    // 1) * 2 - 1 = 221 and bottom (60 + 1) * 2 - 1 = 121.
    EXPECT_EQ(asked.frame, BRect(20, 40, 221, 121));  // 202 by 82 device pixels
    // The wrapper puts a port of its own in between, where events are turned logical before they
    // go on to the kit's.
    EXPECT_NE(asked.port, port);

    window->MoveTo(BPoint(300, 7));
    window->ResizeTo(200, 200);
    window->SetSizeLimits(0, 500, 10, 20);
    BBitmap buffer(BRect(0, 0, 401, 401), B_RGB32);
    window->Present(buffer, BRect(0, 0, 0, 0));
    window->Present(buffer, BRect(5, 6, 10, 12));
    EXPECT_EQ(asked.moves, (std::vector<BPoint>{BPoint(600, 14)}));
    // Sizes are one less than the pixels they span: 200 means 201 logical pixels, so 402 device
    // pixels and a size of 401. Plain doubling would give 400 and lose a device pixel.
    EXPECT_EQ(asked.sizes, (std::vector<BPoint>{BPoint(401, 401)}));
    // Limits follow the same rule as sizes: 0 is one logical pixel, hence 1, while 500 becomes
    // 1001, 10 becomes 21 and 20 becomes 41.
    EXPECT_EQ(asked.limits, (std::vector<BRect>{BRect(1, 1001, 21, 41)}));
    // The area covers both device pixels of each logical one at its far edges: 10 ends at 21 and
    // 12 at 25.
    EXPECT_EQ(asked.presented, (std::vector<BRect>{BRect(0, 0, 1, 1), BRect(10, 12, 21, 25)}));

    // Events the native window reports reach the kit's port in logical pixels.
    asked.port->Deliver(kit::make_moved_event(BPoint(601, 15), 0).release());
    asked.port->Deliver(kit::make_resized_event(401, 81, 0).release());
    asked.port->Deliver(
        kit::make_mouse_event(B_MOUSE_MOVED, BPoint(3, 5), BPoint(603, 19), 0, 0, 0).release());
    ASSERT_EQ(inbox.events.size(), 3u);
    // Odd device positions round down to the logical pixel holding them: 601 / 2 gives 300 and 15
    // / 2 gives 7.
    EXPECT_EQ(inbox.events[0]->GetPoint(field::kWhere, BPoint()), BPoint(300, 7));
    // A width of 401 is 402 device pixels, 201 logical ones, so 200; the height of 81 becomes 40
    // likewise.
    EXPECT_EQ(inbox.events[1]->GetFloat(field::kWidth, -1), 200);
    EXPECT_EQ(inbox.events[1]->GetFloat(field::kHeight, -1), 40);
    EXPECT_EQ(inbox.events[2]->GetPoint(field::kWhere, BPoint()), BPoint(1, 2));
    EXPECT_EQ(inbox.events[2]->GetPoint(field::kScreenWhere, BPoint()), BPoint(301, 9));
    // The device position stays beside the logical one, since 301 alone could not tell 602 from
    // 603.
    EXPECT_EQ(inbox.events[2]->GetPoint(field::kDeviceWhere, BPoint()), BPoint(603, 19));

    // Once the wrapper is gone nothing reaches the kit through it.
    std::shared_ptr<kit::WindowEventPort> inner = asked.port;
    // The inner port is still held here, so the delivery below reaches a live port whose wrapper
    // is gone; the count must stay at three.
    window.reset();
    inner->Deliver(kit::make_moved_event(BPoint(0, 0), 0).release());
    EXPECT_EQ(inbox.events.size(), 3u);
    port->Close();
}

// Each kind of event the kit reads coordinates from, at 3x; a device pixel becomes the logical
// pixel holding it, a size the logical pixels it fills.
TEST(ScaledWindow, EventsBecomeLogical) {
    const DeviceScale three{3, 3.0f};
    struct Case {
        const char* name;
        std::unique_ptr<BMessage> event;
        const char* field;
        BPoint point;  // for points
        float number;  // for sizes
    };
    std::vector<Case> cases;
    cases.push_back({"down", kit::make_mouse_down(BPoint(8, 9), BPoint(98, 99), 1, 0, 0, 1),
                     field::kScreenWhere, BPoint(32, 33), 0});
    // Negative positions round down too: -1 / 3 must give -1, where integer division would give 0
    // and put the pointer inside the window.
    cases.push_back({"up, window",
                     kit::make_mouse_event(B_MOUSE_UP, BPoint(-1, 2), BPoint(2, 2), 0, 0, 0),
                     field::kWhere, BPoint(-1, 0), 0});
    cases.push_back(
        {"moved", kit::make_moved_event(BPoint(5, 6), 0), field::kWhere, BPoint(1, 2), 0});
    // 302 is 303 device pixels, which fill 101 logical ones, so a width of 100.
    cases.push_back({"resized", kit::make_resized_event(302, 5, 0), field::kWidth, BPoint(), 100});
    // Two device pixels fill no logical pixel at 3x, which would make the height -1; it stops at
    // 0.
    cases.push_back(
        {"resized, less than one", kit::make_resized_event(1, 1, 0), field::kHeight, BPoint(), 0});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ownership goes into ToLogical with the released event and is taken back through the
        // pointer it returns.
        BMessage* event = ScaledWindow::ToLogical(c.event.release(), three);
        std::unique_ptr<BMessage> owned(event);
        if (event->what == B_WINDOW_RESIZED)
            EXPECT_EQ(event->GetFloat(c.field, -1), c.number);
        else
            EXPECT_EQ(event->GetPoint(c.field, BPoint(-9, -9)), c.point);
    }
    auto dock = ScaledWindow::ToLogical(
        kit::make_dock_changed_event(true, BRect(-6, -3, 71, 68)).release(), three);
    std::unique_ptr<BMessage> owned(dock);
    EXPECT_EQ(dock->GetRect(field::kSlot, BRect()), BRect(-2, -1, 23, 22));
    // At 1x an event is left as it came.
    auto same = kit::make_mouse_event(B_MOUSE_MOVED, BPoint(7, 8), BPoint(9, 10), 0, 0, 0);
    BMessage* raw = same.get();
    // The same pointer must come back, because the unique_ptr above still owns the event.
    EXPECT_EQ(ScaledWindow::ToLogical(raw, DeviceScale()), raw);
    EXPECT_FALSE(raw->HasPoint(field::kDeviceWhere));
}

}  // namespace
