// The rasterizer's hot path: the magnifier stretches a 41 x 41 screen capture over its
// 201 x 201 view ten times a second and on every pointer move, clipped to the view inset by one.
#include <benchmark/benchmark.h>

#include "kit/graphics/bitmap.h"
#include "kit/graphics/painter.h"

using kit::DeviceScale;
using kit::Painter;

namespace {

void BM_ScaledBlit41To201(benchmark::State& state) {
    BBitmap capture(BRect(0, 0, 40, 40), B_RGB32);  // rows padded, as the screen read makes them
    auto* bits = static_cast<uint8*>(capture.Bits());
    for (int32 i = 0; i < capture.BitsLength(); i++) bits[i] = uint8(i * 7);
    BBitmap backBuffer(BRect(0, 0, 200, 200), B_RGB32);
    Painter painter(&backBuffer);
    BRegion inner(BRect(1, 1, 199, 199));
    painter.SetClipping(&inner);
    for (auto _ : state) {
        painter.DrawBitmap(&capture, capture.Bounds(), backBuffer.Bounds());
        benchmark::DoNotOptimize(backBuffer.Bits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 201 * 201);
}
BENCHMARK(BM_ScaledBlit41To201);

// The same at 2x: the lens of 201 logical pixels is 402 device pixels, and at level 5 it
// stretches 80 device pixels read over them.
void BM_ScaledBlit80To402At2x(benchmark::State& state) {
    BBitmap capture(BRect(0, 0, 79, 79), B_RGB32);
    auto* bits = static_cast<uint8*>(capture.Bits());
    for (int32 i = 0; i < capture.BitsLength(); i++) bits[i] = uint8(i * 7);
    BBitmap backBuffer(BRect(0, 0, 401, 401), B_RGB32);
    Painter painter(&backBuffer);
    painter.SetScale(DeviceScale{2, 2.0f});
    BRegion inner(BRect(1, 1, 199, 199));  // logical, as the view clips
    painter.SetClipping(&inner);
    for (auto _ : state) {
        painter.DrawBitmap(&capture, capture.Bounds(), BRect(0, 0, 200, 200));
        benchmark::DoNotOptimize(backBuffer.Bits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 402 * 402);
}
BENCHMARK(BM_ScaledBlit80To402At2x);

// The eyedropper's text: two short strings in the fixed bold font, inverted.
void BM_InvertedSwatchText(benchmark::State& state) {
    BBitmap backBuffer(BRect(0, 0, 99, 49), B_RGB32);
    Painter painter(&backBuffer);
    BFont font(be_fixed_font);
    font.SetFace(B_BOLD_FACE);
    painter.SetDrawingMode(B_OP_INVERT);
    for (auto _ : state) {
        painter.DrawString("FF8800", BPoint(20, 18), font);
        painter.DrawString("255 136 0", BPoint(10, 40), font);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InvertedSwatchText);

// The same text at 2x: rendered at twice the size into twice the pixels.
void BM_InvertedSwatchTextAt2x(benchmark::State& state) {
    BBitmap backBuffer(BRect(0, 0, 199, 99), B_RGB32);
    Painter painter(&backBuffer);
    painter.SetScale(DeviceScale{2, 2.0f});
    BFont font(be_fixed_font);
    font.SetFace(B_BOLD_FACE);
    painter.SetDrawingMode(B_OP_INVERT);
    for (auto _ : state) {
        painter.DrawString("FF8800", BPoint(20, 18), font);
        painter.DrawString("255 136 0", BPoint(10, 40), font);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InvertedSwatchTextAt2x);

}  // namespace
