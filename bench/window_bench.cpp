// Window and screen hot paths on the headless display: the magnifier's screen read, and a
// window's full redraw with its hand-over to the display.
#include <benchmark/benchmark.h>

#include "kit/display/headless/headless_display.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/screen.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"

namespace {

class FillingView : public BView {
public:
    explicit FillingView(BRect frame) : BView(frame, "fill", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {
        SetViewColor(B_TRANSPARENT_COLOR);
    }
    void Draw(BRect) override {
        SetHighColor(fToggle ? make_color(200, 40, 40) : make_color(40, 200, 40));
        fToggle = !fToggle;
        FillRect(Bounds());
    }

private:
    bool fToggle = false;
};

// A shown window with one view that fills it.
BWindow* shown_window(BRect frame, const char* title) {
    auto* window = new BWindow(frame, title, B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
    window->AddChild(new FillingView(window->Bounds()));
    window->Show();
    return window;
}

void quit(BWindow* window) {
    window->Lock();
    window->Quit();
}

// 100 x 100 pixels from a screen with a desktop and two windows over part of the area.
void BM_ReadBitmap100(benchmark::State& state) {
    kit::Display::InstallHeadless();
    BWindow* a = shown_window(BRect(150, 150, 249, 249), "bench a");
    BWindow* b = shown_window(BRect(180, 120, 380, 320), "bench b");
    BBitmap capture(BRect(0, 0, 99, 99), B_RGB32);
    BScreen screen;
    BRect area(120, 130, 219, 229);
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.ReadBitmap(&capture, false, &area));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 100 * 100);
    quit(a);
    quit(b);
}
BENCHMARK(BM_ReadBitmap100);

// Invalidate, draw every view meeting the area, present it: the path each magnifier frame takes.
void BM_WindowRedraw201(benchmark::State& state) {
    kit::Display::InstallHeadless();
    BWindow* window = shown_window(BRect(300, 300, 500, 500), "bench redraw");
    BView* view = window->ChildAt(0);
    for (auto _ : state) {
        window->Lock();
        view->Invalidate();
        window->UpdateIfNeeded();
        window->Unlock();
    }
    state.SetItemsProcessed(state.iterations() * 201 * 201);
    quit(window);
}
BENCHMARK(BM_WindowRedraw201);

}  // namespace
