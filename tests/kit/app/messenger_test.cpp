/*
 * Sends messages to loopers running in their own threads and checks what comes back: the status of
 * the send, the answer, and what the receiving thread saw. A looper that picks its behaviour by
 * message code serves most tests, and the fixture starts a new one for each of them. Looper
 * threads report through a journal, so a test waits for the expected number of entries before it
 * reads them. A test that makes the fixture's looper quit must also clear the pointer to it, or
 * teardown would quit it again. The last tests need no running thread and look at full queues and
 * at messengers as values.
 */
#include "kit/app/messenger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "kit/app/app_defs.h"
#include "kit/app/looper.h"
#include "kit/app/message.h"
#include "tests/kit/app/looper_fixtures.h"

using namespace looper_testing;

namespace {

constexpr uint32 kAsk = 'tASK';  // answered with kAnswer, "i" doubled
constexpr uint32 kAnswer = 'tANS';
constexpr uint32 kDrop = 'tDRP';     // dropped without an answer
constexpr uint32 kHold = 'tHLD';     // kept by the looper, unanswered, until the test takes it
constexpr uint32 kAskSelf = 'tSLF';  // the looper sends to itself synchronously
constexpr uint32 kChat = 'tCHT';     // answered, and the answer's answer awaited
// Has no case in ReplyingLooper, so it takes the default path: it is written to the journal and
// then handed to the base class as an unknown message.
constexpr uint32 kWork = 'tWRK';

// Its handler runs in the looper's thread while the tests run in their own, so results pass
// between them through the journal, the signal or the held message. The journal is kept by
// reference and must outlive the looper.
class ReplyingLooper : public BLooper {
public:
    explicit ReplyingLooper(Journal& journal, int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
        : BLooper("replying looper", B_NORMAL_PRIORITY, capacity), fJournal(journal) {}

    void MessageReceived(BMessage* message) override {
        switch (message->what) {
            case kAsk: {
                // A message without "i" counts as 0; 21 is answered with 42.
                BMessage answer = numbered(kAnswer, message->GetInt32("i", 0) * 2);
                (void)message->SendReply(&answer);
                break;
            }
            case kDrop:
                break;
            case kHold:
                // Detaching makes the looper give up the message, so fHeld becomes its owner and
                // it stays unanswered after this function returns. The signal comes last so that a
                // woken test finds fHeld already set.
                fHeld.reset(DetachCurrentMessage());
                fHolding.Set();
                break;
            case kAskSelf: {
                BMessage reply;
                BMessage ask(kAsk);
                // The status of the send travels as the number of a new message, because the
                // journal records messages and the test has no other view of this thread.
                BMessage status = numbered(kAskSelf, BMessenger(this).SendMessage(&ask, &reply));
                fJournal.Add(describe(&status, this));
                break;
            }
            case kChat: {
                // Asking for an answer to the answer makes SendReply wait. This thread handles
                // nothing else until the other side replies or drops what it got.
                BMessage answer(kAnswer), answerToAnswer;
                (void)message->SendReply(&answer, &answerToAnswer);
                fJournal.Add(describe(&answerToAnswer, this));
                break;
            }
            default:
                // Recorded before the base class is called, so the entry exists by the time a
                // waiting sender learns that the message was not understood.
                fJournal.Add(describe(message, this));
                BLooper::MessageReceived(message);
                break;
        }
    }

    Signal fHolding;
    std::unique_ptr<BMessage> fHeld;  // touched only with the looper locked

private:
    Journal& fJournal;
};

class MessengerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fLooper = new ReplyingLooper(fJournal);
        fLooper->Run();
        // A messenger holds tokens and no ownership, so it may outlive the looper; several tests
        // depend on that to see how sends fail.
        fMessenger = BMessenger(fLooper);
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so the looper's thread is finished with
        // fJournal before the journal goes away.
        if (fLooper) quit(fLooper);
    }

    Journal fJournal;
    ReplyingLooper* fLooper = nullptr;
    BMessenger fMessenger;
};

TEST_F(MessengerTest, SynchronousSendWaitsForTheAnswer) {
    BMessage ask = numbered(kAsk, 21), reply;
    ASSERT_EQ(fMessenger.SendMessage(&ask, &reply), B_OK);
    EXPECT_EQ(reply.what, kAnswer);
    EXPECT_EQ(reply.GetInt32("i", 0), 42);
    EXPECT_TRUE(reply.IsReply());
    EXPECT_FALSE(ask.WasDelivered()) << "the sender's own message is not the one delivered";
}

TEST_F(MessengerTest, SynchronousSendIsAlwaysAnswered) {
    struct Case {
        uint32 what;
        uint32 expectedReply;
    };
    const Case cases[] = {
        {kDrop, B_NO_REPLY},                // dropped unanswered
        {kWork, B_MESSAGE_NOT_UNDERSTOOD},  // nobody on the chain knows it
    };
    for (const Case& c : cases) {
        BMessage message(c.what), reply;
        // The send itself succeeds in both cases. That no real answer came is told by the code of
        // the reply and not by the returned status.
        ASSERT_EQ(fMessenger.SendMessage(&message, &reply), B_OK);
        EXPECT_EQ(reply.what, c.expectedReply) << std::hex << c.what;
    }
}

TEST_F(MessengerTest, ReplyTimeOutAndALateDropAreSafe) {
    BMessage hold(kHold), reply;
    // Delivery may take as long as it needs and only the answer is limited, to 20000 microseconds,
    // so the timeout can only come from the missing reply.
    EXPECT_EQ(fMessenger.SendMessage(&hold, &reply, B_INFINITE_TIMEOUT, 20000), B_TIMED_OUT);
    // The sender may give up before the looper has handled the message, so fHeld can be used only
    // after this signal.
    ASSERT_TRUE(fLooper->fHolding.Wait());
    ASSERT_TRUE(fLooper->Lock());
    EXPECT_TRUE(fLooper->fHeld->IsSourceWaiting());
    fLooper->fHeld.reset();  // answers a sender that has gone: nothing happens
    fLooper->Unlock();
}

TEST_F(MessengerTest, DetachedMessageIsAnsweredWhenItsHolderReplies) {
    BMessage reply;
    // A synchronous send blocks its caller, so it needs a thread of its own while this one plays
    // the part of the holder.
    std::thread sender([&] {
        BMessage hold(kHold);
        EXPECT_EQ(fMessenger.SendMessage(&hold, &reply), B_OK);
    });
    ASSERT_TRUE(fLooper->fHolding.Wait());
    ASSERT_TRUE(fLooper->Lock());
    EXPECT_EQ(fLooper->fHeld->SendReply(kAnswer), B_OK);
    EXPECT_EQ(fLooper->fHeld->SendReply(kAnswer), B_NOT_ALLOWED) << "one answer only";
    fLooper->fHeld.reset();
    fLooper->Unlock();
    // The sender's thread writes reply, so it may be read only after the join.
    sender.join();
    EXPECT_EQ(reply.what, kAnswer);
}

TEST_F(MessengerTest, SynchronousSendToTheOwnLooperWouldBlock) {
    // Sent without waiting, so that the only synchronous send is the one inside the looper. That
    // one could never be answered, as the thread that would answer is the one waiting, and it must
    // return at once with an error.
    ASSERT_EQ(fMessenger.SendMessage(kAskSelf), B_OK);
    ASSERT_TRUE(fJournal.WaitForCount(1));
    EXPECT_EQ(fJournal.Entries()[0].value, B_WOULD_BLOCK);
}

TEST_F(MessengerTest, AnAnswerCanBeAnsweredInTurn) {
    BMessage chat(kChat), answer;
    ASSERT_EQ(fMessenger.SendMessage(&chat, &answer), B_OK);
    ASSERT_EQ(answer.what, kAnswer);
    // The looper is still inside SendReply at this point, so the answer counts as having a waiting
    // source just as a first message would.
    EXPECT_TRUE(answer.IsSourceWaiting());
    EXPECT_EQ(answer.SendReply(kWork), B_OK);
    ASSERT_TRUE(fJournal.WaitForCount(1));
    EXPECT_EQ(fJournal.Entries()[0].what, kWork);
}

TEST_F(MessengerTest, AsynchronousRepliesGoToTheReplyTarget) {
    Journal replies;
    auto* other = new RecordingLooper(replies);
    other->Run();
    BMessage ask = numbered(kAsk, 5);
    ASSERT_EQ(fMessenger.SendMessage(&ask, BMessenger(other)), B_OK);
    ASSERT_TRUE(replies.WaitForCount(1));
    EXPECT_EQ(replies.Entries()[0].what, kAnswer);
    EXPECT_EQ(replies.Entries()[0].value, 10);
    // The values show that the answer arrived; the thread shows that it was handled by the reply
    // target and not by the looper that was asked.
    EXPECT_EQ(replies.Entries()[0].thread, other->Thread());
    quit(other);
}

TEST_F(MessengerTest, SendsToSomethingGoneFail) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    auto* handler = new RecordingHandler(journal);
    // One handler is deleted while attached and the other is only removed and stays alive. A
    // messenger must report both as gone.
    RecordingHandler removed(journal);
    looper->AddHandler(handler);
    looper->AddHandler(&removed);
    // Made while both handlers are attached, so each messenger is valid at first and loses its
    // target later.
    const BMessenger toLooper(looper), toHandler(handler), toRemoved(&removed);
    looper->Run();

    // The looper is already running, so its list of handlers may be changed only under its lock.
    ASSERT_TRUE(looper->Lock());
    looper->RemoveHandler(&removed);
    delete handler;
    looper->Unlock();

    EXPECT_EQ(toHandler.SendMessage(kWork), B_BAD_HANDLER);
    EXPECT_EQ(toRemoved.SendMessage(kWork), B_BAD_HANDLER);
    EXPECT_FALSE(toRemoved.IsValid());
    // Losing a handler does not affect the looper's own messenger. The errors keep the two apart:
    // B_BAD_HANDLER while the looper lives, B_BAD_PORT_ID once it has quit.
    EXPECT_TRUE(toLooper.IsValid());

    quit(looper);
    BMessage message(kWork), reply;
    EXPECT_FALSE(toLooper.IsValid());
    EXPECT_EQ(toLooper.SendMessage(kWork), B_BAD_PORT_ID);
    EXPECT_EQ(toLooper.SendMessage(&message, &reply), B_BAD_PORT_ID);
    EXPECT_FALSE(toLooper.LockTarget());
    EXPECT_EQ(toLooper.LockTargetWithTimeout(1000), B_BAD_PORT_ID);
    // Only a non-null starting value, never followed, so the check below proves that Target()
    // writes null.
    BLooper* target = looper;
    EXPECT_EQ(toLooper.Target(&target), nullptr);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(BMessenger().SendMessage(kWork), B_BAD_PORT_ID);
}

TEST_F(MessengerTest, SenderWaitingOnAQuittingLooperIsTold) {
    // The answer may not come: the looper quits while the message waits behind the lock.
    ASSERT_TRUE(fLooper->Lock());
    std::atomic<status_t> result{B_OK};
    std::thread sender([&] {
        BMessage ask(kAsk), reply;
        result = fMessenger.SendMessage(&ask, &reply);
    });
    // The send may reach the queue before or after the looper quits. Both orders must end in the
    // same error, so the test needs no timing.
    fLooper->Quit();
    fLooper = nullptr;
    sender.join();
    EXPECT_EQ(result.load(), B_BAD_PORT_ID);
}

TEST_F(MessengerTest, ConcurrentSendersSeeTheLooperGoCleanly) {
    constexpr int kSenders = 4;
    std::atomic<int> accepted{0};
    std::vector<std::thread> senders;
    // Sized before the threads start and written by each thread only in its own slot, so it needs
    // no lock.
    std::vector<status_t> last(kSenders, B_OK);
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            status_t status;
            while ((status = fMessenger.SendMessage(kWork)) == B_OK) ++accepted;
            last[size_t(s)] = status;
        });
    }
    // Waits until messages are really flowing, so that the looper quits in the middle of the
    // traffic.
    ASSERT_TRUE(fJournal.WaitForCount(100));
    quit(fLooper);
    fLooper = nullptr;
    for (std::thread& sender : senders) sender.join();
    for (status_t status : last) EXPECT_EQ(status, B_BAD_PORT_ID);
    // Messages still queued when the looper quit were accepted but never handled, so the journal
    // may hold fewer. The counter is raised after a send returns, which makes the comparison valid
    // only after the joins.
    EXPECT_LE(fJournal.Count(), size_t(accepted.load()));
}

TEST(MessengerQueueTest, FullQueueMakesSendersWaitThenFail) {
    Journal journal;
    auto* looper = new RecordingLooper(journal, nullptr, 2);  // never run: nothing drains it
    const BMessenger messenger(looper);
    BMessage work(kWork);
    ASSERT_EQ(messenger.SendMessage(&work), B_OK);
    ASSERT_EQ(messenger.SendMessage(&work), B_OK);
    // With the two places taken, a timeout of 0 reports at once that it would block, while a
    // positive one waits its time and then reports that it ran out.
    EXPECT_EQ(messenger.SendMessage(&work, BMessenger(), 0), B_WOULD_BLOCK);
    EXPECT_EQ(messenger.SendMessage(&work, BMessenger(), 10000), B_TIMED_OUT);
    looper->Quit();
}

TEST(MessengerValueTest, ConstructionReportsWhatItAddresses) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    auto* other = new RecordingLooper(journal);
    RecordingHandler attached(journal), loose(journal);
    looper->AddHandler(&attached);

    struct Case {
        const BHandler* handler;
        const BLooper* looper;
        status_t expected;
        bool valid;
    };
    const Case cases[] = {
        {&attached, nullptr, B_OK, true},        {&attached, looper, B_OK, true},
        {nullptr, looper, B_OK, true},           {&attached, other, B_MISMATCHED_VALUES, false},
        {&loose, nullptr, B_BAD_HANDLER, false}, {nullptr, nullptr, B_BAD_VALUE, false},
    };
    for (const Case& c : cases) {
        // Starts as an error that no row expects, so the constructor has to write the result in
        // every case.
        status_t result = B_ERROR;
        const BMessenger messenger(c.handler, c.looper, &result);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(messenger.IsValid(), c.valid);
    }
    // A looper without a handler addresses the looper's preferred handler.
    EXPECT_TRUE(BMessenger(nullptr, looper).IsPreferredTarget());
    BLooper* found = nullptr;
    EXPECT_EQ(BMessenger(&attached).Target(&found), &attached);
    EXPECT_EQ(found, looper);

    // The handler lives on the stack, so it is taken off before the looper goes.
    looper->RemoveHandler(&attached);
    looper->Quit();
    other->Quit();
}

TEST(MessengerValueTest, FlattenedFormRoundTripsAndNamesTheProcess) {
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    RecordingHandler handler(journal);
    looper->AddHandler(&handler);
    const BMessenger messenger(&handler);

    uint8 bytes[BMessenger::kFlattenedSize];
    messenger.FlattenTo(bytes);
    const uint32 team = uint32(getpid());
    // The process number comes first, low byte first: 4660, or 0x1234, would give 0x34 and then
    // 0x12.
    EXPECT_EQ(bytes[0], uint8(team));
    EXPECT_EQ(bytes[1], uint8(team >> 8));
    EXPECT_EQ(BMessenger::UnflattenFrom(bytes), messenger);
    EXPECT_TRUE(BMessenger::UnflattenFrom(bytes).IsValid());

    // The same tokens from another process name something this process cannot reach.
    bytes[0] ^= 1;
    const BMessenger foreign = BMessenger::UnflattenFrom(bytes);
    EXPECT_NE(foreign, messenger);
    EXPECT_FALSE(foreign.IsTargetLocal());
    EXPECT_FALSE(foreign.IsValid());
    EXPECT_EQ(foreign.SendMessage(kWork), B_BAD_PORT_ID);

    EXPECT_EQ(BMessenger(), BMessenger());
    EXPECT_NE(BMessenger(looper), messenger);
    // Which of the two sorts first is not fixed, but unequal messengers must have an order for use
    // as keys in sorted containers.
    EXPECT_TRUE(BMessenger(looper) < messenger || messenger < BMessenger(looper));

    looper->RemoveHandler(&handler);
    looper->Quit();
}

}  // namespace
