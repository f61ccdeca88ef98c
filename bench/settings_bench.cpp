// The settings file's message: six fields (three bools, a rectangle, a double and a flattened
// path) flattened into and read back from memory, as each settings store does once.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "kit/app/message.h"
#include "kit/storage/path.h"
#include "kit/support/data_io.h"

namespace {

BMessage SettingsMessage() {
    BMessage message;
    BPath appPath("/usr/local/lib/spyglint");
    (void)message.AddBool("eye_hex", false);
    (void)message.AddBool("eye_click_to_quit", true);
    (void)message.AddBool("mag_click_to_quit", false);
    (void)message.AddRect("mag_window", BRect(0.0f, 0.0f, 30.0f, 30.0f));
    (void)message.AddDouble("mag_level", 3.0);
    (void)message.AddFlat("spyglint_app_path", &appPath, 1);
    return message;
}

// Measures writing only: the message is built once, before the timed loop.
void BM_SettingsFlatten(benchmark::State& state) {
    const BMessage message = SettingsMessage();
    BMallocIO memory;
    // Each pass empties the buffer and goes back to position 0, so it holds one flattened message,
    // not a growing row of them.
    for (auto _ : state) {
        (void)memory.SetSize(0);
        (void)memory.Seek(0, SEEK_SET);
        if (message.Flatten(&memory) != B_OK) state.SkipWithError("flatten failed");
        benchmark::DoNotOptimize(memory.Buffer());
    }
    // The length is that of the last pass, the same for each: 1000 iterations of a 200-byte
    // message would count as 200000 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(memory.BufferLength()));
}
BENCHMARK(BM_SettingsFlatten);

void BM_SettingsUnflatten(benchmark::State& state) {
    BMallocIO flattened;
    // Flattened once, outside the timing. On failure the benchmark returns before its loop, as
    // there is nothing to read back.
    if (SettingsMessage().Flatten(&flattened) != B_OK) {
        state.SkipWithError("flatten failed");
        return;
    }
    BMessage message;
    for (auto _ : state) {
        // A new reader each pass starts at position 0; a shared one would stand at the end after
        // the first.
        BMemoryIO memory(flattened.Buffer(), flattened.BufferLength());
        if (message.Unflatten(&memory) != B_OK) state.SkipWithError("unflatten failed");
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(flattened.BufferLength()));
}
BENCHMARK(BM_SettingsUnflatten);

}  // namespace
