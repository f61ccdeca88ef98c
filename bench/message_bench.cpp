// BMessage on the paths every event takes: a pointer event is built, copied into a looper's
// queue, and read by name in MessageReceived.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "kit/app/app_defs.h"
#include "kit/app/looper.h"
#include "kit/app/message.h"
#include "kit/app/messenger.h"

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

// A message from one looper to another, handled there, answered, and the answer handled back in
// the first looper: the path every window-to-window exchange of the program takes.
namespace {

constexpr uint32 kStart = 'bSTR';
constexpr uint32 kPing = 'bPNG';
constexpr uint32 kPong = 'bPOG';
// Round trips per benchmark iteration, so that waking the benchmark thread is a small share.
constexpr int32 kBatch = 100;

class Answerer : public BLooper {
public:
    Answerer() : BLooper("answerer") {}
    void MessageReceived(BMessage* message) override {
        if (message->what != kPing) return BLooper::MessageReceived(message);
        BMessage pong(kPong);
        (void)message->SendReply(&pong);
    }
};

class Asker : public BLooper {
public:
    Asker() : BLooper("asker") {}

    void SetPartner(BLooper* partner) { fPartner = BMessenger(partner); }

    // Runs kBatch round trips and returns when the last answer has been handled.
    void RunBatch() {
        {
            std::lock_guard<std::mutex> guard(fMutex);
            fDone = false;
        }
        (void)PostMessage(kStart);
        std::unique_lock<std::mutex> guard(fMutex);
        fFinished.wait(guard, [this] { return fDone; });
    }

    void MessageReceived(BMessage* message) override {
        switch (message->what) {
            case kStart:
                fLeft = kBatch;
                _Ping();
                break;
            case kPong:
                if (--fLeft > 0) {
                    _Ping();
                } else {
                    std::lock_guard<std::mutex> guard(fMutex);
                    fDone = true;
                    fFinished.notify_one();
                }
                break;
            default:
                BLooper::MessageReceived(message);
        }
    }

private:
    void _Ping() {
        BMessage ping(kPing);
        (void)fPartner.SendMessage(&ping, this);
    }

    BMessenger fPartner;
    int32 fLeft = 0;
    std::mutex fMutex;
    std::condition_variable fFinished;
    bool fDone = false;
};

void BM_MessageRoundTrip(benchmark::State& state) {
    auto* answerer = new Answerer;
    auto* asker = new Asker;
    asker->SetPartner(answerer);
    answerer->Run();
    asker->Run();

    for (auto _ : state) asker->RunBatch();

    // Time per round trip, not per batch.
    state.counters["round_trip"] = benchmark::Counter(
        kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kBatch);

    if (asker->Lock()) asker->Quit();
    if (answerer->Lock()) answerer->Quit();
}
BENCHMARK(BM_MessageRoundTrip)->UseRealTime();

}  // namespace
