/*
 * Spawns threads that record their name and id in a Probe, then checks that resuming starts them,
 * that waiting collects the entry function's return value, and that calls in the wrong state give
 * an error.
 */
#include "kit/support/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>

namespace {

struct Probe {
    std::atomic<bool> ran{false};
    std::string name;
    thread_id self = -1;
};

int32 probe_entry(void* data) {
    auto* probe = static_cast<Probe*>(data);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    probe->name = name;
    probe->self = find_thread(nullptr);
    // Set last, so whoever sees `ran` as true also sees the finished name and id.
    probe->ran = true;
    return 42;
}

TEST(ThreadTest, SpawnedThreadWaitsForResumeAndReportsItsResult) {
    Probe probe;
    const thread_id thread =
        spawn_thread(probe_entry, "RemoveFromDeskbar", B_NORMAL_PRIORITY, &probe);
    ASSERT_GE(thread, 0);
    EXPECT_FALSE(probe.ran) << "a spawned thread runs only once resumed";
    EXPECT_EQ(find_thread("RemoveFromDeskbar"), thread);
    ASSERT_EQ(resume_thread(thread), B_OK);
    // The thread may have ended by now, but its id stays known until someone waits for it, hence
    // B_NOT_ALLOWED and not B_BAD_THREAD_ID.
    EXPECT_EQ(resume_thread(thread), B_NOT_ALLOWED);

    status_t result = B_ERROR;
    ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(probe.ran);
    EXPECT_EQ(probe.self, thread) << "thread ids are the system's";
    EXPECT_EQ(probe.name, "RemoveFromDeskb") << "the system keeps 15 bytes of the name";
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_BAD_THREAD_ID) << "reaped by the first wait";
}

TEST(ThreadTest, WaitingResumesAThreadThatWasNeverStarted) {
    Probe probe;
    const thread_id thread = spawn_thread(probe_entry, "never resumed", B_LOW_PRIORITY, &probe);
    ASSERT_GE(thread, 0);
    status_t result = B_ERROR;
    // No resume_thread comes before this wait; the result 42 proves that the wait itself let the
    // entry run.
    ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
    EXPECT_EQ(result, 42);
}

TEST(ThreadTest, RefusesWhatCannotBeDone) {
    EXPECT_EQ(spawn_thread(nullptr, "none", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
    EXPECT_EQ(resume_thread(-5), B_BAD_THREAD_ID);
    // A thread waiting for its own end would never return.
    EXPECT_EQ(wait_for_thread(find_thread(nullptr), nullptr), B_DONT_DO_THAT);
    EXPECT_EQ(find_thread("no thread has this name"), B_NAME_NOT_FOUND);
}

}  // namespace
