// Reading a window's or a view's state from a test's own thread. The window's thread may change
// that state at any moment (a hook, a move the display confirmed, a redraw), so the test reads
// it only while it holds the window's lock, as every other thread must:
//
//   const BRect frame = read_locked(window, [&] { return window->Frame(); });
//   const auto clicks = read_locked(view, [&] { return view->clicks; });  // a copy, taken locked
//
// Before its first Show() (or Run()) a window is still locked by the thread that made it, and
// reads need no helper; a view in no window belongs to the test alone.
#pragma once

#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "kit/app/looper.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"

namespace testing_support {

// What `read` returns, computed with `looper` locked. A looper that cannot be locked any more
// (it has quit) fails the test and gives a value-initialised result.
template <typename Read>
auto read_locked(BLooper* looper, Read&& read) -> decltype(read()) {
    using Result = decltype(read());
    if (!looper->Lock()) {
        ADD_FAILURE() << "read_locked: the window has quit";
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return Result();
    }
    struct Unlock {
        BLooper* looper;
        ~Unlock() { looper->Unlock(); }
    } unlock{looper};
    return std::forward<Read>(read)();
}

// The same under the lock of the window that `view` is in.
template <typename Read>
auto read_locked(BView* view, Read&& read) -> decltype(read()) {
    BWindow* window = view->Window();
    if (!window) return std::forward<Read>(read)();
    return read_locked(window, std::forward<Read>(read));
}

}  // namespace testing_support
