// The pacing of pointer events anywhere: one a frame, the rest held; when the event loop sleeps,
// waits and wakes; what an input event or a press sends first; when the place is checked.
#include "kit/display/pointer_pacing.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

using namespace std::chrono_literals;
using Step = PointerPacing::Step;
using Place = PointerPacing::Place;
using Time = PointerPacing::Time;

constexpr PointerPacing::Duration kFrame = 10ms;
const Time kStart = Time() + 1h;  // far from the clock's epoch, where nothing was sent yet

// A pacing that sent its last event, at (100, 100), at kStart.
PointerPacing sent_at_start() {
    PointerPacing pacing;
    pacing.SetFrame(kFrame);
    pacing.Sending(kStart, false);
    (void)pacing.Sent(Place{100, 100, 0});
    return pacing;
}

TEST(PointerPacing, MotionGoesOutOnceAFrameAndIsHeldWithinIt) {
    struct Case {
        const char* what;
        PointerPacing::Duration after;
        bool reset;
        Step step;
    };
    const Case cases[] = {
        {"within the frame", 3ms, false, Step::kHold},
        {"just before its end", kFrame - 1us, false, Step::kHold},
        {"at its end", kFrame, false, Step::kSend},
        {"later", 5 * kFrame, false, Step::kSend},
        {"a window began to want it", 1ms, true, Step::kSend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointerPacing pacing = sent_at_start();
        EXPECT_EQ(pacing.Moved(kStart + c.after, c.reset), c.step);
        EXPECT_EQ(pacing.HeldDue(kStart + 2 * kFrame), c.step == Step::kHold);
    }
    PointerPacing first;
    EXPECT_EQ(first.Moved(kStart, false), Step::kSend);  // nothing sent before
}

TEST(PointerPacing, AHeldEventFallsDueTwoFramesAfterTheLast) {
    PointerPacing pacing = sent_at_start();
    EXPECT_FALSE(pacing.HeldDue(kStart + 3 * kFrame));  // nothing held
    ASSERT_EQ(pacing.Moved(kStart + 1ms, false), Step::kHold);
    EXPECT_FALSE(pacing.HeldDue(kStart + 2 * kFrame - 1us));
    EXPECT_TRUE(pacing.HeldDue(kStart + 2 * kFrame));
    pacing.Sending(kStart + 2 * kFrame, false);
    EXPECT_FALSE(pacing.HeldDue(kStart + 10 * kFrame));  // sending answered it
}

TEST(PointerPacing, TheEventLoopSleepsOutTheFrameThenWaitsForWhatFallsDue) {
    const Time focus = kStart + 15ms;
    struct Case {
        const char* what;
        PointerPacing::Duration now;
        bool wanted, watched, held;
        std::optional<Time> focusDue;
        bool quiet;
        Time until;
    };
    const Case cases[] = {
        {"in the frame of an event: quiet", 2ms, true, false, false, {}, true, kStart + kFrame},
        {"quiet even with a focus check due", 2ms, true, true, true, focus, true, kStart + kFrame},
        {"no window wants it: no quiet, no time-out",
         2ms,
         false,
         false,
         false,
         {},
         false,
         Time::max()},
        {"a second frame: until it ends",
         kFrame + 1ms,
         true,
         false,
         false,
         {},
         false,
         kStart + 2 * kFrame},
        {"long after: no time-out", 5 * kFrame, true, false, false, {}, false, Time::max()},
        {"held, long after: due at once",
         5 * kFrame,
         true,
         false,
         true,
         {},
         false,
         kStart + 2 * kFrame},
        {"held, no window wants it",
         5 * kFrame,
         false,
         false,
         true,
         {},
         false,
         kStart + 2 * kFrame},
        {"watched: until the check",
         5 * kFrame,
         true,
         true,
         false,
         {},
         false,
         kStart + PointerPacing::kCheckInterval},
        {"a focus check sooner", kFrame + 1ms, true, false, false, focus, false, focus},
        {"a focus check later", kFrame + 1ms, true, false, false, kStart + 1s, false,
         kStart + 2 * kFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointerPacing pacing = sent_at_start();
        if (c.held) (void)pacing.Moved(kStart + 1ms, false);
        const PointerPacing::Wait wait =
            pacing.NextWait(kStart + c.now, c.wanted, c.watched, c.focusDue);
        EXPECT_EQ(wait.quiet, c.quiet);
        EXPECT_EQ(wait.until, c.until);
    }
}

TEST(PointerPacing, AWishForAFreshEventWakesOnlyALoopThatWouldSleepPastIt) {
    {
        SCOPED_TRACE("waiting with no time-out: woken, once");
        PointerPacing pacing = sent_at_start();
        (void)pacing.NextWait(kStart + 5 * kFrame, true, false, {});
        EXPECT_TRUE(pacing.FreshWanted(kStart + 5 * kFrame, false));
        EXPECT_FALSE(pacing.FreshWanted(kStart + 5 * kFrame, false));
        EXPECT_TRUE(pacing.HeldDue(kStart + 5 * kFrame));
    }
    {
        SCOPED_TRACE("asked on the loop's own thread");
        PointerPacing pacing = sent_at_start();
        (void)pacing.NextWait(kStart + 5 * kFrame, true, false, {});
        EXPECT_FALSE(pacing.FreshWanted(kStart + 5 * kFrame, true));
    }
    {
        SCOPED_TRACE("the loop wakes when it falls due anyway");
        PointerPacing pacing = sent_at_start();
        (void)pacing.NextWait(kStart + 1ms, true, false, {});  // quiet until the frame's end
        EXPECT_FALSE(pacing.FreshWanted(kStart + 1ms, false));
    }
}

TEST(PointerPacing, APlaceFoundWithoutMotionGoesOutWhenItChanged) {
    struct Case {
        const char* what;
        Place place;
        PointerPacing::Duration after;
        bool wanted, reset;
        Step step;
    };
    const Case cases[] = {
        {"where the windows know it", {100, 100, 0}, 5 * kFrame, true, false, Step::kNothing},
        {"the keys alone changed", {100, 100, 4}, 5 * kFrame, true, false, Step::kNothing},
        {"moved", {140, 100, 0}, 5 * kFrame, true, false, Step::kSend},
        {"moved within the frame", {140, 100, 0}, 1ms, true, false, Step::kHold},
        {"no window wants it", {140, 100, 0}, 5 * kFrame, false, false, Step::kNothing},
        {"the same, after a reset", {100, 100, 0}, 1ms, true, true, Step::kSend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointerPacing pacing = sent_at_start();
        EXPECT_EQ(pacing.Found(kStart + c.after, c.place, c.wanted, c.reset), c.step);
    }
}

TEST(PointerPacing, InputAndPressesAreHeardAtTheirPlaceFirst) {
    struct Case {
        const char* what;
        Place place;
        bool wanted, movedInBatch, held;
        bool beforeInput, beforePress;
    };
    const Case cases[] = {
        {"where the windows know it", {100, 100, 0}, true, false, false, false, false},
        {"elsewhere (a warp)", {150, 90, 0}, true, false, false, true, true},
        {"elsewhere, no window wants it", {150, 90, 0}, false, false, false, false, false},
        {"an event held", {100, 100, 0}, true, false, true, true, true},
        {"held, no window wants it", {100, 100, 0}, false, false, true, true, false},
        {"motion earlier in the batch", {100, 100, 0}, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointerPacing input = sent_at_start();
        PointerPacing press = sent_at_start();
        if (c.held) {
            (void)input.Moved(kStart + 1ms, false);
            (void)press.Moved(kStart + 1ms, false);
        }
        EXPECT_EQ(input.BeforeInput(kStart + 2ms, c.place, c.wanted, c.movedInBatch),
                  c.beforeInput);
        EXPECT_EQ(press.BeforePress(kStart + 2ms, c.place, c.wanted), c.beforePress);
    }
}

TEST(PointerPacing, ThePlaceIsCheckedWhenNothingSaidWhereItIsForAWhile) {
    PointerPacing pacing = sent_at_start();
    const Time due = kStart + PointerPacing::kCheckInterval;
    EXPECT_FALSE(pacing.CheckDue(due, false));  // not watched
    EXPECT_FALSE(pacing.CheckDue(due - 1us, true));
    EXPECT_TRUE(pacing.CheckDue(due, true));
    EXPECT_FALSE(pacing.CheckDue(due + 1ms, true));  // the next interval began
    // An input event's place counts as knowing where it is.
    (void)pacing.BeforeInput(due + 2 * PointerPacing::kCheckInterval - 1ms, Place{100, 100, 0},
                             true, false);
    EXPECT_FALSE(pacing.CheckDue(due + 2 * PointerPacing::kCheckInterval, true));
}

TEST(PointerPacing, AnEventChangesWhatTheWindowsKnowOnlyWhenThePlaceOrStateDoes) {
    PointerPacing pacing;
    EXPECT_FALSE(pacing.Last());
    pacing.Sending(kStart, false);
    EXPECT_TRUE(pacing.Sent(Place{10, 10, 0}));  // the first
    pacing.Sending(kStart + kFrame, false);
    EXPECT_FALSE(pacing.Sent(Place{10, 10, 0}));
    pacing.Sending(kStart + 2 * kFrame, false);
    EXPECT_TRUE(pacing.Sent(Place{10, 10, 1}));  // a button went down
    pacing.Sending(kStart + 3 * kFrame, true);
    EXPECT_TRUE(pacing.Sent(Place{10, 10, 1}));  // after a reset, every window hears it
    ASSERT_TRUE(pacing.Last());
    EXPECT_EQ(pacing.Last()->x, 10);
}

TEST(PointerPacing, TheReadAheadGuessesTheNextPlaceFromTheLastStep) {
    PointerPacing pacing;
    EXPECT_FALSE(pacing.NextGuess());
    pacing.Sending(kStart, false);
    (void)pacing.Sent(Place{10, 10, 0});
    ASSERT_TRUE(pacing.NextGuess());
    EXPECT_EQ(pacing.NextGuess()->x, 10);  // no step yet
    EXPECT_EQ(pacing.NextGuess()->margin, PointerPacing::kAheadMargin);
    pacing.Sending(kStart + kFrame, false);
    (void)pacing.Sent(Place{20, 4, 0});
    EXPECT_EQ(pacing.NextGuess()->x, 30);
    EXPECT_EQ(pacing.NextGuess()->y, -2);
    EXPECT_EQ(pacing.NextGuess()->margin, PointerPacing::kAheadMargin + 5);
    pacing.Sending(kStart + 2 * kFrame, false);
    (void)pacing.Sent(Place{400, 4, 0});
    EXPECT_EQ(pacing.NextGuess()->margin, PointerPacing::kLargestAheadMargin);
}

}  // namespace
}  // namespace kit
