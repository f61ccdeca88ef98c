// Threads as the kit's users know them: spawned suspended with a name and a priority, started
// with resume_thread, waited for with wait_for_thread. Thread ids are the system's thread ids
// (gettid), so they match what debuggers and /proc show; the main thread's id is the process id.
#pragma once

#include "kit/support/support_defs.h"

using thread_func = int32 (*)(void* data);

// Priorities. B_NORMAL_PRIORITY runs at the process's niceness; lower priorities run nicer, higher
// ones ask the system for less niceness, which an unprivileged process may be refused: the thread
// then runs at normal priority (not an error).
enum : int32 {
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
};

// Longest thread name kept by the kit; the system shows at most the first 15 bytes.
constexpr size_t B_OS_NAME_LENGTH = 32;

// Creates a suspended thread that will run `func(data)` once resumed. Returns its id, or a negative
// status (B_BAD_VALUE for a null function, B_NO_MEMORY when the system refuses a thread).
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);

// Starts a thread made by spawn_thread. B_BAD_THREAD_ID for an unknown thread, B_NOT_ALLOWED for
// one already started.
status_t resume_thread(thread_id thread);

// Waits until the thread has returned; `exitValue` (optional) receives what its function
// returned. A thread that was never resumed is resumed first. A thread that ended before anyone
// waited keeps its result for one later wait (the most recent 1024 such results are kept).
// B_BAD_THREAD_ID for a thread that is unknown or already waited for, B_DONT_DO_THAT for the
// calling thread itself.
status_t wait_for_thread(thread_id thread, status_t* exitValue);

// The calling thread's id for a null name; otherwise the id of a live kit-spawned thread of that
// name, or B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);
