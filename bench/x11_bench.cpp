// The X11 display's hot paths on a real server ($DISPLAY; scripts/bench starts a private Xvfb):
// the magnifier's screen read at the largest captures (a 201 x 201 view at level 3 reads 67 x 67
// pixels, at level 1 all 201 x 201) through shared memory and through plain GetImage, and the
// present of a 201 x 201 back buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kit/display/x11/x11_connection.h"
#include "kit/display/x11/x11_display.h"
#include "kit/display/x11/x11_screen_reader.h"
#include "kit/graphics/bitmap.h"

namespace {

using kit::x11::X11Connection;
using kit::x11::X11Display;

X11Connection* connection() {
    static std::unique_ptr<X11Connection> opened = [] {
        std::string why;
        return X11Connection::Open(nullptr, &why);
    }();
    return opened.get();
}

void read_bitmap(benchmark::State& state, bool shm) {
    X11Connection* c = connection();
    if (!c) {
        state.SkipWithError("no X display: run the benchmarks through scripts/bench");
        return;
    }
    const int32 side = int32(state.range(0));
    kit::x11::ScreenReader reader(*c, shm);
    BBitmap bitmap(BRect(0, 0, float(side - 1), float(side - 1)), B_RGB32);
    const BRect area(100, 100, float(100 + side - 1), float(100 + side - 1));
    if (reader.Read(area, &bitmap) != B_OK || reader.UsesShm() != shm) {
        state.SkipWithError(shm ? "the server offers no shared memory" : "the screen read failed");
        return;
    }
    for (auto _ : state) {
        if (reader.Read(area, &bitmap) != B_OK) {
            state.SkipWithError("the screen read failed");
            return;
        }
        benchmark::DoNotOptimize(bitmap.Bits());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_X11ReadBitmapShm(benchmark::State& state) { read_bitmap(state, true); }
void BM_X11ReadBitmapGetImage(benchmark::State& state) { read_bitmap(state, false); }
BENCHMARK(BM_X11ReadBitmapShm)->Arg(67)->Arg(201);
BENCHMARK(BM_X11ReadBitmapGetImage)->Arg(67)->Arg(201);

void BM_X11Present201(benchmark::State& state) {
    std::string why;
    std::unique_ptr<X11Display> display = X11Display::Open(nullptr, &why);
    if (!display) {
        state.SkipWithError("no X display: run the benchmarks through scripts/bench");
        return;
    }
    kit::NativeWindowParams params;
    params.frame = BRect(20, 20, 220, 220);
    params.title = "present";
    std::unique_ptr<kit::NativeWindow> window = display->CreateWindow(params);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    window->Show();
    BBitmap backBuffer(BRect(0, 0, 200, 200), B_RGB32);
    auto* bits = static_cast<uint8*>(backBuffer.Bits());
    for (int32 i = 0; i < backBuffer.BitsLength(); i++) bits[i] = uint8(i * 13);
    const BRect all = backBuffer.Bounds();
    xcb_connection_t* c = display->RoundTrips().Raw();  // where the presents go
    for (auto _ : state) window->Present(backBuffer, all);
    // Every present counted has reached the server.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    state.SetItemsProcessed(state.iterations() * 201 * 201);
}
BENCHMARK(BM_X11Present201);

}  // namespace
