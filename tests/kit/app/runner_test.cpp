#include "kit/app/message_runner.h"

#include <gtest/gtest.h>

#include <memory>

#include "kit/app/looper.h"
#include "kit/app/message.h"
#include "kit/app/messenger.h"
#include "tests/kit/app/looper_fixtures.h"

using namespace looper_testing;

namespace {

constexpr uint32 kTick = 'tTIK';
constexpr uint32 kClock = 'tCLK';
constexpr bigtime_t kInterval = 1000;

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fLooper = new RecordingLooper(fJournal);
        fHandler = new RecordingHandler(fJournal, "ticks");
        fLooper->AddHandler(fHandler);
        fLooper->Run();
    }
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
    ASSERT_TRUE(fLooper->_WaitUntilIdle(kTimeout));
    EXPECT_EQ(CountOf(kTick), 3u);
    for (const Received& entry : fJournal.Entries()) {
        EXPECT_EQ(entry.handler, fHandler) << "aimed at a handler, the copies reach it";
        EXPECT_EQ(entry.thread, fLooper->Thread());
    }
    EXPECT_EQ(runner.SetInterval(kInterval), B_NO_INIT);
}

TEST_F(RunnerTest, DeletingARunnerStopsIt) {
    const BMessage tick(kTick), clock(kClock);
    auto runner = std::make_unique<BMessageRunner>(BMessenger(fLooper), tick, kInterval);
    ASSERT_TRUE(fJournal.WaitForCount(2));
    runner.reset();
    ASSERT_TRUE(fLooper->_WaitUntilIdle(kTimeout));
    const size_t ticks = CountOf(kTick);

    // Another runner marks the passing of several intervals.
    BMessageRunner marker(BMessenger(fLooper), clock, kInterval, 5);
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
    EXPECT_EQ(count, -1);

    ASSERT_EQ(runner.SetCount(2), B_OK);
    ASSERT_EQ(runner.SetInterval(kInterval), B_OK);
    EXPECT_EQ(runner.SetCount(0), B_BAD_VALUE);
    EXPECT_EQ(runner.SetInterval(0), B_BAD_VALUE);
    ASSERT_TRUE(wait_until([&] { return Ended(runner); }));
    ASSERT_TRUE(fLooper->_WaitUntilIdle(kTimeout));
    EXPECT_EQ(CountOf(kTick), 2u);
}

TEST_F(RunnerTest, ATargetThatGoesAwayEndsTheRunnerQuietly) {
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
    ASSERT_EQ(BMessageRunner::StartSending(BMessenger(fLooper), &tick, kInterval, 2), B_OK);
    ASSERT_TRUE(fJournal.WaitForCount(2));
    EXPECT_EQ(BMessageRunner::StartSending(BMessenger(fLooper), &tick, kInterval, -1), B_BAD_VALUE);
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
        EXPECT_EQ(runner.InitCheck(), B_BAD_VALUE) << c.what;
        EXPECT_EQ(runner.GetInfo(nullptr, nullptr), B_NO_INIT) << c.what;
    }
    looper->Quit();
}

}  // namespace
