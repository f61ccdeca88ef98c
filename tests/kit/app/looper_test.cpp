/*
 * Checks how a looper queues, filters, dispatches and drops messages, and how it ends, then how a
 * handler's name survives archiving. The test thread posts messages, the looper's thread handles
 * them, and a shared Journal carries the results back. Many tests hold the looper's lock while
 * posting, which holds off dispatch and makes the queue's content predictable. Loopers are made
 * with new and end through Quit or an accepted quit request, which deletes them, so no test
 * deletes one itself. Handlers on the stack are removed from their looper before it quits.
 */
#include "kit/app/looper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "kit/app/app_defs.h"
#include "kit/app/archivable.h"
#include "kit/app/message_filter.h"
#include "kit/app/messenger.h"
#include "tests/kit/app/looper_fixtures.h"

using namespace looper_testing;

namespace {

// These codes differ from kPassOn, so the recording classes log them instead of handing them to
// the base class.
constexpr uint32 kWork = 'tWRK';
constexpr uint32 kMove = 'tMOV';
constexpr uint32 kOther = 'tOTH';

TEST(LooperTest, HandlesMessagesInOrderOnItsOwnThreadWithTheLockHeld) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    const thread_id thread = looper->Run();
    // A negative result would be an error code rather than a thread id.
    ASSERT_GE(thread, 0);
    EXPECT_NE(thread, find_thread(nullptr));

    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i) {
        BMessage message = numbered(kWork, i);
        ASSERT_EQ(looper->PostMessage(&message), B_OK);
    }
    ASSERT_TRUE(journal.WaitForCount(kCount));
    const auto entries = journal.Entries();
    for (int i = 0; i < kCount; ++i) {
        // Message i carries i, so equality at each index proves order as well as completeness: a
        // swap, loss or repeat among the 200 would shift a value.
        EXPECT_EQ(entries[i].value, i);
        EXPECT_EQ(entries[i].thread, thread);
        EXPECT_TRUE(entries[i].locked);
    }
    quit(looper);
}

TEST(LooperTest, MessagesPostedBeforeRunWaitForTheLoop) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    // Made locked by this thread; Run() hands that lock back.
    EXPECT_TRUE(looper->IsLocked());
    BMessage message = numbered(kWork, 7);
    ASSERT_EQ(looper->PostMessage(&message), B_OK);
    looper->Run();
    // The constructing thread owns the lock until Run() gives it up. Without that, the new thread
    // could never dispatch the message posted above.
    EXPECT_FALSE(looper->IsLocked());
    ASSERT_TRUE(journal.WaitForCount(1));
    EXPECT_EQ(journal.Entries()[0].value, 7);
    quit(looper);
}

TEST(LooperTest, AnotherThreadsLockHoldsOffDispatch) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    looper->Run();

    ASSERT_TRUE(looper->Lock());
    ASSERT_EQ(looper->PostMessage(kWork), B_OK);
    // This wait is meant to time out. The 100000 microseconds (0.1 s) give a wrong dispatch time
    // to show up without holding up the test for the full default of 10 s.
    EXPECT_FALSE(journal.WaitForCount(1, 100000)) << "handled while another thread held the lock";
    looper->Unlock();
    EXPECT_TRUE(journal.WaitForCount(1));
    quit(looper);
}

TEST(LooperTest, QuitFromAnotherThreadEndsTheThreadAndDropsQueuedMessages) {
    Journal journal;
    Signal gone;
    auto* looper = new RecordingLooper(journal, &gone);
    const thread_id thread = looper->Run();
    const BMessenger messenger(looper);

    // The lock is held from the first post through Quit, so none of the five messages can be
    // handled in between and the journal must stay empty. There is no Unlock afterwards, because
    // Quit deletes the looper.
    ASSERT_TRUE(looper->Lock());
    for (int i = 0; i < 5; ++i) ASSERT_EQ(looper->PostMessage(kWork), B_OK);
    looper->Quit();

    // IsSet is used rather than Wait, because the destructor must already have run when Quit
    // returns.
    EXPECT_TRUE(gone.IsSet()) << "Quit from another thread returns after the object is deleted";
    EXPECT_EQ(journal.Count(), 0u);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage(kWork), B_BAD_PORT_ID);
    EXPECT_FALSE(messenger.LockTarget());
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_BAD_THREAD_ID) << "the thread has ended";
}

TEST(LooperTest, QuitRequestedDecidesWhetherAQuitRequestEndsTheLooper) {
    Journal journal;
    Signal gone;
    auto* looper = new RecordingLooper(journal, &gone);
    looper->SetAgreeToQuit(false);
    looper->Run();
    const BMessenger messenger(looper);

    BMessage reply;
    // Passing a reply message makes the call wait for the answer, so "result" can be read at once.
    // The default of true below makes a missing "result" fail the test instead of passing for a
    // refusal.
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED, &reply), B_OK);
    EXPECT_EQ(reply.what, uint32(B_REPLY));
    EXPECT_FALSE(reply.GetBool("result", true));
    EXPECT_TRUE(messenger.IsValid());

    // QuitRequested reads this flag on the looper's thread, so now that the loop runs, the change
    // needs the lock. The earlier call came before Run and needed none of its own.
    ASSERT_TRUE(looper->Lock());
    looper->SetAgreeToQuit(true);
    looper->Unlock();
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    // Here the deletion happens on another thread at its own time, so the test must wait before it
    // checks that the messenger is invalid.
    ASSERT_TRUE(gone.Wait()) << "a looper that agrees deletes itself on its own thread";
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage(kWork), B_BAD_PORT_ID);
}

TEST(LooperTest, MessagesReachTheirHandlerAndFallBackToThePreferredOne) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    RecordingHandler first(journal, "first");
    RecordingHandler second(journal, "second");
    looper->AddHandler(&first);
    looper->AddHandler(&second);
    // The looper is itself a handler and sits at index 0, so two added handlers make three.
    EXPECT_EQ(looper->CountHandlers(), 3);
    EXPECT_EQ(looper->HandlerAt(0), looper);
    looper->Run();

    BMessage work(kWork);
    EXPECT_EQ(looper->PostMessage(&work, &second), B_OK);
    EXPECT_EQ(looper->PostMessage(&work), B_OK);  // no preferred handler: the looper
    // Both messages must be handled before a preferred handler is set. The second names no target,
    // so if it were still queued it would go to the first handler instead of the looper.
    ASSERT_TRUE(journal.WaitForCount(2));
    // The preferred handler is looked up when the message is dispatched.
    ASSERT_TRUE(looper->Lock());
    looper->SetPreferredHandler(&first);
    EXPECT_EQ(looper->PostMessage(&work), B_OK);
    looper->Unlock();

    ASSERT_TRUE(journal.WaitForCount(3));
    const auto entries = journal.Entries();
    EXPECT_EQ(entries[0].handler, &second);
    EXPECT_EQ(entries[1].handler, looper);
    EXPECT_EQ(entries[2].handler, &first);

    ASSERT_TRUE(looper->Lock());
    EXPECT_TRUE(looper->RemoveHandler(&first));
    EXPECT_TRUE(looper->RemoveHandler(&second));
    // Removing the preferred handler also clears the preference, so the looper keeps no pointer to
    // an object on the test's stack.
    EXPECT_EQ(looper->PreferredHandler(), nullptr);
    looper->Quit();
}

TEST(LooperTest, HandlersOfAnotherLooperAreRefused) {
    Journal journal;
    auto* one = new RecordingLooper(journal);
    auto* two = new RecordingLooper(journal);
    RecordingHandler handler(journal);
    one->AddHandler(&handler);
    // The refusal is silent, as AddHandler returns nothing here; it shows only in the handler
    // still belonging to the first looper.
    two->AddHandler(&handler);
    EXPECT_EQ(handler.Looper(), one);
    BMessage work(kWork);
    EXPECT_EQ(two->PostMessage(&work, &handler), B_MISMATCHED_VALUES);
    // A looper cannot become a handler of another one, so the count stays at 1, which is the
    // second looper itself.
    two->AddHandler(one);
    EXPECT_EQ(two->CountHandlers(), 1);
    EXPECT_TRUE(one->RemoveHandler(&handler));
    // Never run: Quit from the constructing thread just deletes them.
    one->Quit();
    two->Quit();
}

// Skips one command, sends another to a second handler, counts everything it sees.
filter_result count_everything(BMessage*, BHandler**, BMessageFilter* filter);
// Atomic because the filter runs on the looper's thread while the test thread reads the count.
std::atomic<int> gFilterCalls{0};
filter_result count_everything(BMessage*, BHandler**, BMessageFilter*) {
    ++gFilterCalls;
    return B_DISPATCH_MESSAGE;
}

// Matches kMove only, through the code given to the base class, and sends the message elsewhere by
// overwriting the target pointer. Returning B_DISPATCH_MESSAGE lets delivery go on to the new
// target.
class Redirect : public BMessageFilter {
public:
    explicit Redirect(BHandler* to) : BMessageFilter(kMove), fTo(to) {}
    filter_result Filter(BMessage*, BHandler** target) override {
        *target = fTo;
        return B_DISPATCH_MESSAGE;
    }

private:
    BHandler* fTo;
};

TEST(LooperTest, FiltersSkipAndRedirectBeforeDispatch) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    RecordingHandler handler(journal, "handler");
    RecordingHandler elsewhere(journal, "elsewhere");
    looper->AddHandler(&handler);
    looper->AddHandler(&elsewhere);
    // The counter is global, so a repeated run in the same process would otherwise start from the
    // old total.
    gFilterCalls = 0;
    looper->AddCommonFilter(new BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE, count_everything));
    looper->AddCommonFilter(new BMessageFilter(
        kOther, [](BMessage*, BHandler**, BMessageFilter*) { return B_SKIP_MESSAGE; }));
    handler.AddFilter(new Redirect(&elsewhere));
    // Filters that never apply here: nothing arrives by drag and drop or from another process.
    handler.AddFilter(
        new BMessageFilter(B_DROPPED_DELIVERY, B_ANY_SOURCE,
                           [](BMessage*, BHandler**, BMessageFilter*) { return B_SKIP_MESSAGE; }));
    looper->Run();

    ASSERT_TRUE(looper->Lock());
    BMessage other = numbered(kOther, 1), move = numbered(kMove, 2), work = numbered(kWork, 3);
    EXPECT_EQ(looper->PostMessage(&other, &handler), B_OK);
    EXPECT_EQ(looper->PostMessage(&move, &handler), B_OK);
    EXPECT_EQ(looper->PostMessage(&work, &handler), B_OK);
    looper->Unlock();

    ASSERT_TRUE(journal.WaitForCount(2));
    // Two arrivals alone would not show that the skipped message stayed away. Waiting for the
    // looper to go idle gives a third one time to reach the journal before it is copied.
    ASSERT_TRUE(looper->_WaitUntilIdle(kTimeout));
    const auto entries = journal.Entries();
    ASSERT_EQ(entries.size(), 2u) << "the skipped message must not arrive";
    EXPECT_EQ(entries[0].value, 2);
    EXPECT_EQ(entries[0].handler, &elsewhere);
    EXPECT_EQ(entries[1].value, 3);
    EXPECT_EQ(entries[1].handler, &handler);
    // All three messages pass the counting filter: the one skipped (1), the one redirected (2) and
    // the one delivered as addressed (3).
    EXPECT_EQ(gFilterCalls.load(), 3);

    ASSERT_TRUE(looper->Lock());
    EXPECT_EQ(handler.FilterList()[0]->Looper(), looper);
    looper->RemoveHandler(&handler);
    looper->RemoveHandler(&elsewhere);
    looper->Quit();
}

TEST(LooperTest, PostCoalescedReplacesTheWaitingMessageInItsPlace) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    RecordingHandler handler(journal);
    looper->AddHandler(&handler);
    looper->Run();

    // Holding the lock keeps everything in the queue (at most the first one is taken out).
    ASSERT_TRUE(looper->Lock());
    // The lambda returns nothing because ASSERT_EQ needs a void function. A failure in it leaves
    // only the lambda, not the test.
    auto post = [&](uint32 what, int32 i, BHandler* target, bool coalesce) {
        BMessage message = numbered(what, i);
        ASSERT_EQ(coalesce ? looper->PostCoalesced(&message, target)
                           : looper->PostMessage(&message, target),
                  B_OK);
    };
    // This plain message comes first as a shield: the loop may take the front message out even
    // while the lock is held, and message 1 must still be queued for 3 to replace it.
    post(kWork, 0, nullptr, false);
    post(kMove, 1, nullptr, true);
    post(kWork, 2, nullptr, false);
    post(kMove, 3, nullptr, true);   // replaces 1 where it stands
    post(kMove, 4, &handler, true);  // another target: queued on its own
    post(kMove, 5, nullptr, true);   // replaces 3
    looper->Unlock();

    ASSERT_TRUE(journal.WaitForCount(4));
    ASSERT_TRUE(looper->_WaitUntilIdle(kTimeout));
    std::vector<int32> values;
    for (const Received& entry : journal.Entries()) values.push_back(entry.value);
    // The queue grows to 0, 1, 2, then becomes 0, 3, 2, then 0, 3, 2, 4 with the handler's own
    // message, and finally 0, 5, 2, 4. Six posts with two replacements leave four arrivals.
    EXPECT_EQ(values, (std::vector<int32>{0, 5, 2, 4}));

    ASSERT_TRUE(looper->Lock());
    looper->RemoveHandler(&handler);
    looper->Quit();
}

// The using-declarations make _PostUnlessQueued callable from the test and take over the recording
// looper's constructors.
class UnlessQueuedLooper : public RecordingLooper {
public:
    using BLooper::_PostUnlessQueued;
    using RecordingLooper::RecordingLooper;
};

// A message posted unless one of its kind waits is dropped while one waits, in the same step as
// the test: the waiting one keeps its place and its content, as it does when it was newer.
TEST(LooperTest, PostUnlessQueuedKeepsTheWaitingMessage) {
    Journal journal;
    auto* looper = new UnlessQueuedLooper(journal);
    RecordingHandler handler(journal);
    looper->AddHandler(&handler);
    looper->Run();

    ASSERT_TRUE(looper->Lock());
    BMessage work0 = numbered(kWork, 0), move1 = numbered(kMove, 1), move2 = numbered(kMove, 2);
    BMessage work3 = numbered(kWork, 3), move4 = numbered(kMove, 4);
    // As in the coalescing test, a plain message goes first, so that message 1 is still waiting
    // when 2 is posted.
    ASSERT_EQ(looper->PostMessage(&work0), B_OK);
    ASSERT_EQ(looper->_PostUnlessQueued(&move1, nullptr), B_OK);  // none waits: queued
    ASSERT_EQ(looper->_PostUnlessQueued(&move2, nullptr), B_OK);  // 1 waits: dropped
    ASSERT_EQ(looper->PostMessage(&work3), B_OK);
    ASSERT_EQ(looper->_PostUnlessQueued(&move4, &handler), B_OK);  // another target: queued
    looper->Unlock();

    ASSERT_TRUE(journal.WaitForCount(4));
    ASSERT_TRUE(looper->_WaitUntilIdle(kTimeout));
    std::vector<int32> values;
    for (const Received& entry : journal.Entries()) values.push_back(entry.value);
    // Message 2 is gone and 1 keeps its place. Coalescing the same posts would have given 0, 2, 3,
    // 4.
    EXPECT_EQ(values, (std::vector<int32>{0, 1, 3, 4}));

    ASSERT_TRUE(looper->Lock());
    looper->RemoveHandler(&handler);
    looper->Quit();
}

// Writes messages and drain calls into one journal, so their order can be compared. Each drain is
// logged as a made-up message with a code of its own.
class DrainCounter : public BLooper {
public:
    explicit DrainCounter(Journal& journal) : fJournal(journal) {}
    void MessageReceived(BMessage* message) override { fJournal.Add(describe(message, this)); }
    void MessageQueueDrained() override {
        BMessage drained('tDRN');
        fJournal.Add(describe(&drained, this));
    }

private:
    Journal& fJournal;
};

TEST(LooperTest, MessageQueueDrainedRunsOnceABurstIsHandled) {
    Journal journal;
    auto* looper = new DrainCounter(journal);
    // Queued before the loop starts, the burst is one batch.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(looper->PostMessage(kWork), B_OK);
    looper->Run();
    ASSERT_TRUE(journal.WaitForCount(6));
    ASSERT_TRUE(looper->_WaitUntilIdle(kTimeout));
    const auto entries = journal.Entries();
    // Five messages and one drain call make six. The exact size, checked once the looper is idle,
    // rules out a drain call after each message, and the last entry shows that the drain came
    // after the burst.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries.back().what, uint32('tDRN'));
    EXPECT_TRUE(entries.back().locked);
    quit(looper);
}

TEST(LooperTest, DeletedHandlerLeavesItsLooper) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    auto* handler = new RecordingHandler(journal);
    looper->AddHandler(handler);
    const BMessenger toHandler(handler);
    looper->Run();
    ASSERT_TRUE(toHandler.IsValid());

    // The loop is running, so the lock keeps it from dispatching to the handler while that is
    // being destroyed.
    ASSERT_TRUE(looper->Lock());
    delete handler;
    EXPECT_EQ(looper->CountHandlers(), 1);
    looper->Unlock();
    EXPECT_FALSE(toHandler.IsValid());
    // The looper still lives, so the error names the handler; a messenger to a deleted looper gets
    // B_BAD_PORT_ID instead.
    EXPECT_EQ(toHandler.SendMessage(kWork), B_BAD_HANDLER);
    quit(looper);
}

TEST(LooperTest, NextHandlerChainAcceptsOnlyHandlersOfTheSameLooperWithoutCycles) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    // A plain BHandler does not override MessageReceived, so its default handling passes the
    // message along the chain.
    BHandler a("passes everything on");
    RecordingHandler b(journal), outsider(journal);
    looper->AddHandler(&a);
    looper->AddHandler(&b);
    EXPECT_EQ(a.NextHandler(), looper);

    a.SetNextHandler(&b);
    EXPECT_EQ(a.NextHandler(), &b);
    b.SetNextHandler(&a);  // would close a cycle
    // The refused call changes nothing: b keeps the looper as its next handler, which AddHandler
    // had set.
    EXPECT_EQ(b.NextHandler(), looper);
    a.SetNextHandler(&outsider);
    // The outsider belongs to no looper, so it is refused too and the earlier link to b stays.
    EXPECT_EQ(a.NextHandler(), &b);

    looper->Run();
    ASSERT_TRUE(looper->Lock());
    BMessage work(kWork);
    ASSERT_EQ(looper->PostMessage(&work, &a), B_OK);
    looper->Unlock();
    ASSERT_TRUE(journal.WaitForCount(1));
    // The message goes to a, which passes it to b. b records kWork without passing it on, so the
    // looper behind it adds no entry.
    EXPECT_EQ(journal.Entries()[0].handler, &b) << "a handler passes what it does not handle on";

    ASSERT_TRUE(looper->Lock());
    looper->RemoveHandler(&b);
    // a pointed at b, which has just left, so a falls back to the looper.
    EXPECT_EQ(a.NextHandler(), looper) << "no handler keeps pointing at one that left";
    looper->RemoveHandler(&a);
    looper->Quit();
}

}  // namespace

namespace {

TEST(HandlerArchiveTest, NameSurvivesArchiving) {
    BHandler handler("tray item");
    BMessage archive;
    ASSERT_EQ(handler.Archive(&archive), B_OK);
    EXPECT_STREQ(archive.GetString("class", ""), "BHandler");
    EXPECT_STREQ(archive.GetString("_name", ""), "tray item");

    std::unique_ptr<BArchivable> restored(instantiate_object(&archive));
    auto* copy = dynamic_cast<BHandler*>(restored.get());
    // Null here means that either nothing was rebuilt or the object is no BHandler.
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Name(), "tray item");
    EXPECT_NE(copy->_Token(), handler._Token()) << "a rebuilt handler is a handler of its own";

    BHandler unnamed;
    BMessage bare;
    ASSERT_EQ(unnamed.Archive(&bare), B_OK);
    // A handler without a name leaves the field out instead of storing an empty string, so the
    // rebuilt one has a null name again, not "".
    EXPECT_FALSE(bare.HasString("_name"));
    EXPECT_EQ(BHandler(&bare).Name(), nullptr);
}

}  // namespace
