/*
 * Aims message runners at live loopers and judges them by the copies that arrive and by GetInfo
 * turning to B_NO_INIT, the sign used here that a runner has ended. The fixture's tests read a
 * journal filled by a recording looper and handler. The table of cases uses a looper that stores
 * arrival times and can be blocked inside a message. Sending and handling are separate steps, so
 * exact counts are taken only after the runner has ended and the looper has gone idle.
 */
#include "kit/app/message_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "kit/app/looper.h"
#include "kit/app/message.h"
#include "kit/app/messenger.h"
#include "tests/kit/app/looper_fixtures.h"

using namespace looper_testing;

namespace {

// Ticks are what the tests measure; clock messages come from a second runner that only marks time,
// and the separate code keeps them out of the tick count.
constexpr uint32 kTick = 'tTIK';
constexpr uint32 kClock = 'tCLK';
// In microseconds, so 1 ms: several copies pass quickly.
constexpr bigtime_t kInterval = 1000;

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fLooper = new RecordingLooper(fJournal);
        fHandler = new RecordingHandler(fJournal, "ticks");
        fLooper->AddHandler(fHandler);
        fLooper->Run();
    }
    // The handler is deleted under the looper's lock, so the looper's thread cannot be dispatching
    // to it at that moment. Quit comes last and disposes of the looper, while the journal both
    // write to is still alive as a member.
    void TearDown() override {
        if (!fLooper) return;
        ASSERT_TRUE(fLooper->Lock());
        delete fHandler;
        fLooper->Quit();
    }

    size_t CountOf(uint32 what) const {
        size_t count = 0;
        for (const Received& entry : fJournal.Entries()) count += entry.what == what;
        return count;
    }
    // Passing null for both results asks for the status alone.
    bool Ended(const BMessageRunner& runner) const {
        return runner.GetInfo(nullptr, nullptr) == B_NO_INIT;
    }

    Journal fJournal;
    RecordingLooper* fLooper = nullptr;
    RecordingHandler* fHandler = nullptr;
};

TEST_F(RunnerTest, CountLimitsTheCopiesExactly) {
    const BMessage tick(kTick);
    BMessageRunner runner(BMessenger(fHandler), &tick, kInterval, 3);
    ASSERT_EQ(runner.InitCheck(), B_OK);
    ASSERT_TRUE(wait_until([&] { return Ended(runner); }));
    // The runner's end does not prove that its last copy has been handled; without this wait the
    // count could come up short.
    ASSERT_TRUE(fLooper->_WaitUntilIdle(kTimeout));
    EXPECT_EQ(CountOf(kTick), 3u);
    for (const Received& entry : fJournal.Entries()) {
        EXPECT_EQ(entry.handler, fHandler) << "aimed at a handler, the copies reach it";
        EXPECT_EQ(entry.thread, fLooper->Thread());
    }
    // A used-up runner cannot be revived by giving it a new interval.
    EXPECT_EQ(runner.SetInterval(kInterval), B_NO_INIT);
}

TEST_F(RunnerTest, DeletingARunnerStopsIt) {
    const BMessage tick(kTick), clock(kClock);
    auto runner = std::make_unique<BMessageRunner>(BMessenger(fLooper), tick, kInterval);
    // Two copies prove that the runner was really repeating before it is deleted.
    ASSERT_TRUE(fJournal.WaitForCount(2));
    runner.reset();
    ASSERT_TRUE(fLooper->_WaitUntilIdle(kTimeout));
    // Taken once the looper is idle, so copies queued before the deletion belong to the baseline
    // and are not mistaken for late ones.
    const size_t ticks = CountOf(kTick);

    // Another runner marks the passing of several intervals.
    BMessageRunner marker(BMessenger(fLooper), clock, kInterval, 5);
    // Five clock copies take at least 5 ms, time enough for a surviving tick runner to betray
    // itself.
    ASSERT_TRUE(wait_until([&] { return Ended(marker); }));
    ASSERT_TRUE(fLooper->_WaitUntilIdle(kTimeout));
    EXPECT_EQ(CountOf(kClock), 5u);
    EXPECT_EQ(CountOf(kTick), ticks) << "a copy arrived after the runner was deleted";
}

TEST_F(RunnerTest, SetCountAndGetInfo) {
    const BMessage tick(kTick);
    BMessageRunner runner(BMessenger(fLooper), tick, 1000000);  // slow until changed
    bigtime_t interval = 0;
    int32 count = 0;
    ASSERT_EQ(runner.GetInfo(&interval, &count), B_OK);
    EXPECT_EQ(interval, 1000000);
    // Without a count argument the runner repeats without end, reported as -1.
    EXPECT_EQ(count, -1);

    // The count is limited while the interval is still a second. With the order reversed, the
    // endless runner could send extra copies at 1 ms before the limit took hold, and the total
    // would exceed 2.
    ASSERT_EQ(runner.SetCount(2), B_OK);
    ASSERT_EQ(runner.SetInterval(kInterval), B_OK);
    // Refused values must leave the earlier settings in force: the runner still ends after exactly
    // two copies.
    EXPECT_EQ(runner.SetCount(0), B_BAD_VALUE);
    EXPECT_EQ(runner.SetInterval(0), B_BAD_VALUE);
    ASSERT_TRUE(wait_until([&] { return Ended(runner); }));
    ASSERT_TRUE(fLooper->_WaitUntilIdle(kTimeout));
    EXPECT_EQ(CountOf(kTick), 2u);
}

TEST_F(RunnerTest, ATargetThatGoesAwayEndsTheRunnerQuietly) {
    // This looper has to die in mid-test, so the fixture's own is left for TearDown. The journal
    // is declared before it because the looper writes there until it quits.
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    looper->Run();
    const BMessage tick(kTick);
    BMessageRunner runner(BMessenger(looper), tick, kInterval);
    ASSERT_TRUE(journal.WaitForCount(1));
    quit(looper);
    EXPECT_TRUE(wait_until([&] { return Ended(runner); }));
}

TEST_F(RunnerTest, StartSendingRunsOnItsOwn) {
    const BMessage tick(kTick);
    // There is no runner object to delete afterwards, so the count alone ends the sending; the
    // endless -1 is refused below.
    ASSERT_EQ(BMessageRunner::StartSending(BMessenger(fLooper), &tick, kInterval, 2), B_OK);
    ASSERT_TRUE(fJournal.WaitForCount(2));
    EXPECT_EQ(BMessageRunner::StartSending(BMessenger(fLooper), &tick, kInterval, -1), B_BAD_VALUE);
}

// A looper that notes when each tick reached it, and that can be held inside a message (so that
// runners fall due while its thread is busy).
class TickLooper : public BLooper {
public:
    static constexpr uint32 kHold = 'tHLD';

    TickLooper() : BLooper("tick looper") {}

    void MessageReceived(BMessage* message) override {
        if (message->what == kHold) {
            // Reports that the thread is now inside this message, then blocks it; nothing else is
            // dispatched until the test sets `release`.
            held.Set();
            (void)release.Wait();
            return;
        }
        // Other codes, such as the busy messages of one case, are dropped without being recorded.
        if (message->what != kTick && message->what != kClock) return;
        std::lock_guard<std::mutex> guard(fMutex);
        (message->what == kTick ? fTicks : fClocks).push_back(system_time());
        fChanged.notify_all();
    }

    bool WaitForTicks(size_t count) {
        std::unique_lock<std::mutex> guard(fMutex);
        // The predicate is tested before sleeping, so ticks that arrived earlier count and no
        // wake-up is missed.
        return fChanged.wait_for(guard, std::chrono::microseconds(kTimeout),
                                 [&] { return fTicks.size() >= count; });
    }
    // Returns a copy, which the test can walk through while the looper's thread goes on appending.
    std::vector<bigtime_t> Ticks() const {
        std::lock_guard<std::mutex> guard(fMutex);
        return fTicks;
    }
    size_t Clocks() const {
        std::lock_guard<std::mutex> guard(fMutex);
        return fClocks.size();
    }

    Signal held, release;

private:
    // Guards both vectors, which the looper's thread fills and the test's thread reads.
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<bigtime_t> fTicks, fClocks;
};

bool ended(const BMessageRunner& runner) { return runner.GetInfo(nullptr, nullptr) == B_NO_INIT; }

// Lets a few runs of the target's loop pass: another runner's copies all arrive.
void let_loop_turn(TickLooper* looper) {
    const BMessage clock(kClock);
    // Clocks accumulate over a looper's life, so the check below is for five more than before, not
    // for five in all.
    const size_t before = looper->Clocks();
    BMessageRunner marker(BMessenger(looper), clock, kInterval, 5);
    ASSERT_TRUE(wait_until([&] { return ended(marker); }));
    ASSERT_TRUE(looper->_WaitUntilIdle(kTimeout));
    ASSERT_EQ(looper->Clocks(), before + 5);
}

// The target looper's own thread queues the copies when its wait for messages reaches the
// earliest due runner; each case drives that from another side.
TEST(RunnerOnTheLooperThreadTest, Cases) {
    const BMessage tick(kTick);
    struct Case {
        const char* what;
        std::function<void(TickLooper*)> run;  // the looper is running, and quit afterwards
    };
    const Case cases[] = {
        {"the interval is kept: copy k comes no sooner than k intervals after the start",
         [&](TickLooper* looper) {
             constexpr bigtime_t kSlow = 5000;
             // Read before the runner exists, so the lower bound holds: copy 1 (k = 0) at 5000 or
             // later, copy 4 at 20000 or later. There is no upper bound, since a loaded machine
             // may deliver late.
             const bigtime_t start = system_time();
             BMessageRunner runner(BMessenger(looper), tick, kSlow, 4);
             ASSERT_TRUE(looper->WaitForTicks(4));
             const std::vector<bigtime_t> ticks = looper->Ticks();
             for (size_t k = 0; k < ticks.size(); ++k)
                 EXPECT_GE(ticks[k] - start, bigtime_t(k + 1) * kSlow) << "copy " << k + 1;
         }},
        {"the count ends it, with exactly that many copies",
         [&](TickLooper* looper) {
             BMessageRunner runner(BMessenger(looper), tick, kInterval, 3);
             ASSERT_TRUE(wait_until([&] { return ended(runner); }));
             // Gives a surplus fourth copy the time to show up before the count.
             let_loop_turn(looper);
             EXPECT_EQ(looper->Ticks().size(), 3u);
             EXPECT_EQ(runner.SetInterval(kInterval), B_NO_INIT);
             EXPECT_EQ(runner.SetCount(1), B_NO_INIT);
         }},
        {"SetInterval from another thread wakes a looper that waits for a distant copy",
         [&](TickLooper* looper) {
             BMessageRunner runner(BMessenger(looper), tick, 3600LL * 1000000);
             // The looper must already be waiting towards the distant copy, or the change would
             // not have to wake it.
             ASSERT_TRUE(looper->_WaitUntilIdle(kTimeout));
             std::thread other([&] {
                 // Limited to one copy before the interval shrinks, so the runner ends after the
                 // first tick.
                 EXPECT_EQ(runner.SetCount(1), B_OK);
                 EXPECT_EQ(runner.SetInterval(kInterval), B_OK);
             });
             other.join();
             EXPECT_TRUE(looper->WaitForTicks(1)) << "the looper slept on towards the hour";
             EXPECT_TRUE(wait_until([&] { return ended(runner); }));
         }},
        {"a runner deleted while due, its looper busy, sends nothing more",
         [&](TickLooper* looper) {
             // Held inside a message, the looper cannot queue a copy, however due.
             ASSERT_EQ(looper->PostMessage(TickLooper::kHold), B_OK);
             // Creating the runner before the looper is known to be blocked could let a copy
             // through.
             ASSERT_TRUE(looper->held.Wait());
             auto runner = std::make_unique<BMessageRunner>(BMessenger(looper), tick, kInterval);
             // Not a synchronisation: the runner must be due when it is deleted.
             const bigtime_t due = system_time() + 3 * kInterval;
             ASSERT_TRUE(wait_until([&] { return system_time() >= due; }));
             // Deletion precedes the release: when the looper gets back to its queue, the overdue
             // runner must already be gone.
             runner.reset();
             looper->release.Set();
             let_loop_turn(looper);
             EXPECT_EQ(looper->Ticks().size(), 0u) << "a copy came after the runner was deleted";
         }},
        {"a runner made before the looper runs sends once it runs",
         [&](TickLooper* looper) {
             // The looper given is running; a second one is made and run here.
             auto* idle = new TickLooper;
             BMessageRunner runner(BMessenger(idle), tick, kInterval, 2);
             idle->Run();
             EXPECT_TRUE(idle->WaitForTicks(2));
             EXPECT_TRUE(wait_until([&] { return ended(runner); }));
             // The shared clean-up quits just the looper it passed in, so this one is quit here.
             ASSERT_TRUE(idle->Lock());
             idle->Quit();
             (void)looper;
         }},
        {"a looper kept busy by messages still gets its copies",
         [&](TickLooper* looper) {
             BMessageRunner runner(BMessenger(looper), tick, kInterval, 3);
             // Bounds the flood, so that a starved runner fails the test and does not hang it.
             const bigtime_t deadline = system_time() + kTimeout;
             while (!ended(runner) && system_time() < deadline) (void)looper->PostMessage('tBSY');
             EXPECT_TRUE(ended(runner));
             // The last copies may still sit behind queued busy messages, hence a wait.
             EXPECT_TRUE(looper->WaitForTicks(3));
         }},
        {"the target looper quitting ends its runners at once",
         [&](TickLooper* looper) {
             auto* target = new TickLooper;
             target->Run();
             const BMessenger messenger(target);  // outlives the looper, as messengers may
             BMessageRunner runner(messenger, tick, kInterval);
             // A thousand copies at 1 ms need at least a second, so this sending is meant to be
             // still under way when the target quits.
             ASSERT_EQ(BMessageRunner::StartSending(BMessenger(target), &tick, kInterval, 1000),
                       B_OK);
             ASSERT_TRUE(target->WaitForTicks(1));
             ASSERT_TRUE(target->Lock());
             target->Quit();
             // Checked without waiting: the runner must have ended by the time Quit returns.
             EXPECT_TRUE(ended(runner));
             EXPECT_EQ(runner.SetInterval(kInterval), B_NO_INIT);
             BMessageRunner late(messenger, tick, kInterval);
             EXPECT_EQ(late.InitCheck(), B_BAD_VALUE) << "a runner aimed at a looper that has gone";
             (void)looper;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* looper = new TickLooper;
        looper->Run();
        c.run(looper);
        // Set even for cases that never hold the looper: one that stopped early at a failed ASSERT
        // could leave its thread blocked, and Lock below would then wait on it.
        looper->release.Set();
        ASSERT_TRUE(looper->Lock());
        looper->Quit();
    }
}

TEST(RunnerInitTest, RefusesWhatCannotRun) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    const BMessenger target(looper);
    const BMessage tick(kTick);
    struct Case {
        const char* what;
        BMessenger target;
        const BMessage* message;
        bigtime_t interval;
        int32 count;
    };
    // Each row breaks one rule and keeps the other arguments valid, so a refusal can be pinned on
    // that rule. A count of -1 is legal, which makes -2 the first bad negative.
    const Case cases[] = {
        {"no message", target, nullptr, kInterval, 1},
        {"zero interval", target, &tick, 0, 1},
        {"negative interval", target, &tick, -5, 1},
        {"zero count", target, &tick, kInterval, 0},
        {"count below -1", target, &tick, kInterval, -2},
        {"invalid target", BMessenger(), &tick, kInterval, 1},
    };
    for (const Case& c : cases) {
        BMessageRunner runner(c.target, c.message, c.interval, c.count);
        // InitCheck keeps the reason for the refusal, while GetInfo merely says that nothing is
        // running.
        EXPECT_EQ(runner.InitCheck(), B_BAD_VALUE) << c.what;
        EXPECT_EQ(runner.GetInfo(nullptr, nullptr), B_NO_INIT) << c.what;
    }
    // This looper was never run, so it is quit without the Lock that running ones get.
    looper->Quit();
}

}  // namespace
