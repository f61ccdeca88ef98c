// BMessage on the paths every event takes: a pointer event is built, copied into a looper's
// queue, and read by name in MessageReceived.
#include <benchmark/benchmark.h>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"

namespace {

BMessage MouseMoved() {
    BMessage event(B_MOUSE_MOVED);
    (void)event.AddInt64("when", 1234567);
    (void)event.AddPoint("where", BPoint(120, 45));
    (void)event.AddPoint("screen_where", BPoint(620, 345));
    (void)event.AddInt32("buttons", 1);
    (void)event.AddInt32("modifiers", 0);
    return event;
}

void BM_MessageBuildEvent(benchmark::State& state) {
    for (auto _ : state) {
        BMessage event = MouseMoved();
        benchmark::DoNotOptimize(event);
    }
}
BENCHMARK(BM_MessageBuildEvent);

void BM_MessageCopyEvent(benchmark::State& state) {
    const BMessage event = MouseMoved();
    for (auto _ : state) {
        BMessage copy(event);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_MessageCopyEvent);

void BM_MessageFindFields(benchmark::State& state) {
    const BMessage event = MouseMoved();
    for (auto _ : state) {
        BPoint where;
        int32 buttons = 0;
        int32 modifiers = 0;
        (void)event.FindPoint("where", &where);
        (void)event.FindInt32("buttons", &buttons);
        (void)event.FindInt32("modifiers", &modifiers);
        benchmark::DoNotOptimize(where);
        benchmark::DoNotOptimize(buttons + modifiers);
    }
}
BENCHMARK(BM_MessageFindFields);

void BM_MessageFlattenIntoBuffer(benchmark::State& state) {
    const BMessage event = MouseMoved();
    char buffer[256];
    for (auto _ : state) {
        if (event.Flatten(buffer, sizeof(buffer)) != B_OK) state.SkipWithError("flatten failed");
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(event.FlattenedSize()));
}
BENCHMARK(BM_MessageFlattenIntoBuffer);

}  // namespace
