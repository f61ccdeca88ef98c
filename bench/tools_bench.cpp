// The tools' hot paths on the headless display, through the real event path: the pointer moves
// one pixel, the display hands the event to the tool window, and the window's thread handles it
// (screen read, window move, and the view's pointer handling once more for the kit's fresh
// pointer event after the move), draws and presents. Each iteration waits until the display and
// the window are idle, so the time is the whole round trip, thread hand-overs included: an upper
// bound of what one refresh costs one core.
#include <benchmark/benchmark.h>

#include "common/spyglint_messages.h"
#include "eyedropper/eyedropper.h"
#include "kit/app/message.h"
#include "kit/display/headless/headless_display.h"
#include "magnifier/magnifier.h"

namespace {

constexpr bigtime_t kTimeout = 10000000;

bool settle(kit::HeadlessDisplay& display, BWindow* window) {
    return display.WaitUntilIdle(kTimeout) && window->_WaitUntilIdle(kTimeout) &&
           display.WaitUntilIdle(kTimeout);
}

// Wakes a tool window made as the tray view makes it, with its view's timer (if any) stopped so
// that only the benchmark's events reach it.
template <class Tool>
Tool* awake_tool(kit::HeadlessDisplay& display, std::initializer_list<BMessage*> settings) {
    auto* tool = new Tool();
    tool->Run();
    for (BMessage* message : settings) (void)tool->PostMessage(message);
    (void)tool->PostMessage(MSG_WAKE_UP);
    (void)settle(display, tool);
    return tool;
}

void quit(BWindow* window) {
    window->Lock();
    window->Quit();
}

// Moves the pointer by one pixel back and forth around `where`, one move an iteration.
void move_back_and_forth(benchmark::State& state, kit::HeadlessDisplay& display, BWindow* window,
                         BPoint where) {
    display.MovePointer(where);
    if (!settle(display, window)) state.SkipWithError("the window did not settle");
    bool right = true;
    for (auto _ : state) {
        display.MovePointer(right ? where + BPoint(1, 0) : where);
        right = !right;
        if (!settle(display, window)) {
            state.SkipWithError("the window did not settle");
            break;
        }
    }
}

// One refresh of a 201 by 201 magnifier at the level given (2: 101 x 101 pixels read, 10: 21 x 21).
void BM_MagnifierRefresh(benchmark::State& state) {
    kit::HeadlessDisplay& display = kit::Display::InstallHeadless();
    display.Reset();
    BMessage size(MSG_SET_WINDOW_SIZE);
    size.AddRect("mag_window", BRect(0, 0, 200, 200));
    BMessage level(MSG_SET_MAGNIFICATION);
    level.AddDouble("mag_level", double(state.range(0)));
    auto* magnifier = awake_tool<MagnifyWindow>(display, {&size, &level});
    magnifier->Lock();
    static_cast<MagnifyView*>(magnifier->FindView("MagnifyView"))->StopWatching();
    magnifier->Unlock();

    move_back_and_forth(state, display, magnifier, BPoint(400, 300));
    quit(magnifier);
}
BENCHMARK(BM_MagnifierRefresh)
    ->Arg(2)
    ->Arg(10)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// One pointer event of the eyedropper: the 5 by 5 sample, the move and the drawing with text.
void BM_EyedropperPointerEvent(benchmark::State& state) {
    kit::HeadlessDisplay& display = kit::Display::InstallHeadless();
    display.Reset();
    auto* eyedropper = awake_tool<SwatchWindow>(display, {});
    move_back_and_forth(state, display, eyedropper, BPoint(400, 300));
    quit(eyedropper);
}
BENCHMARK(BM_EyedropperPointerEvent)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
