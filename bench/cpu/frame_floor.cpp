// frame_floor: the least a lens that follows the pointer can send the X server at one frame a
// refresh (or another rate), for the side-by-side comparison (bench/cpu/compare_magnifiers, tool
// "floor"). One thread (see --two-threads), no toolkit: at every 60th of a second (absolute
// deadlines) it asks the pointer and reads 100 by 100 pixels around its last place in one flush (a
// second read only for a step of more than 16 pixels); when the pointer has moved it stretches them
// three times into a shared-memory pixmap, moves its 201 by 201 override-redirect window beside the
// pointer and copies the pixmap into it, in one flush, and sleeps to the next deadline. It draws no
// frame, no text and answers no expose: what it costs is the floor under any design of ours.
//
//   frame_floor [--still] [--rate N] [--two-threads]
//       --still        never moves its window (what the moves cost)
//       --rate N       N frames a second instead of 60
//       --two-threads  the drawing and the present on a second thread (what the hop costs)
//
// At SIGUSR1 it prints "frames <n>", the frames presented so far, as our drivers do.
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

namespace {

volatile std::sig_atomic_t gReport = 0;

constexpr int kLens = 201, kLevel = 3, kRead = 68, kAhead = kRead + 32;

// Where the pointer is and where its lens's pixels lie in the read.
struct Frame {
    int x, y, left, top;
};

void* attach(xcb_connection_t* c, xcb_shm_seg_t segment, size_t bytes) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* memory = shmat(id, nullptr, 0);
    xcb_shm_attach(c, segment, uint32_t(id), 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    shmctl(id, IPC_RMID, nullptr);
    return memory == reinterpret_cast<void*>(-1) ? nullptr : memory;
}

}  // namespace

int main(int argc, char** argv) {
    bool still = false, twoThreads = false;
    long rate = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--still") == 0) {
            still = true;
        } else if (std::strcmp(argv[i], "--two-threads") == 0) {
            twoThreads = true;
        } else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            rate = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: frame_floor [--still] [--rate N] [--two-threads]\n");
            return 2;
        }
    }
    if (rate < 1 || rate > 1000) {
        std::fprintf(stderr, "frame_floor: a rate of 1 to 1000 frames a second\n");
        return 2;
    }
    const long frameNs = 1000000000L / rate;
    std::signal(SIGUSR1, [](int) { gReport = 1; });
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "frame_floor: cannot open the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 100, 100, kLens, kLens, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                      values);
    const char name[] = "Floor";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    const xcb_shm_seg_t readSegment = xcb_generate_id(c), lensSegment = xcb_generate_id(c);
    auto* read = static_cast<uint32_t*>(attach(c, readSegment, kAhead * kAhead * 4));
    auto* lens = static_cast<uint32_t*>(attach(c, lensSegment, kLens * kLens * 4));
    if (!read || !lens) {
        std::fprintf(stderr, "frame_floor: no shared memory\n");
        return 1;
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_shm_create_pixmap(c, pixmap, window, kLens, kLens, screen->root_depth, lensSegment, 0);

    // One frame's drawing and present, on the querying thread or, with --two-threads, handed
    // over to a thread of its own as a toolkit's event thread hands events to a window's.
    std::atomic<long> frames{0};
    auto draw = [&](const Frame& f) {
        for (int row = 0; row < kLens; ++row) {
            const uint32_t* from = read + (f.top + row / kLevel) * kAhead + f.left;
            uint32_t* to = lens + row * kLens;
            for (int column = 0; column < kLens; ++column) to[column] = from[column / kLevel];
        }
        if (!still) {
            const int32_t place[] = {f.x + 20, f.y + 20};
            xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        }
        xcb_copy_area(c, pixmap, window, gc, 0, 0, 0, 0, kLens, kLens);
        xcb_flush(c);
        ++frames;
    };
    std::mutex handOver;
    std::condition_variable handedOver;
    std::optional<Frame> next;
    std::optional<std::thread> drawer;
    if (twoThreads)
        drawer.emplace([&] {
            for (;;) {
                std::unique_lock<std::mutex> lock(handOver);
                handedOver.wait(lock, [&] { return next.has_value(); });
                const Frame frame = *next;
                lock.unlock();
                draw(frame);
                // Only now may the read segment be read into again.
                lock.lock();
                next.reset();
                handedOver.notify_one();
            }
        });
    int lastX = 0, lastY = 0;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    while (!xcb_connection_has_error(c)) {
        if (gReport) {
            gReport = 0;
            std::printf("frames %ld\n", frames.load());
            std::fflush(stdout);
        }
        if (twoThreads) {
            std::unique_lock<std::mutex> lock(handOver);
            handedOver.wait(lock, [&] { return !next.has_value(); });
        }
        // The read goes with the query, around the last place, wide enough for a step.
        const auto query = xcb_query_pointer(c, root);
        const auto image =
            xcb_shm_get_image(c, root, int16_t(lastX - kAhead / 2), int16_t(lastY - kAhead / 2),
                              kAhead, kAhead, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, readSegment, 0);
        xcb_query_pointer_reply_t* where = xcb_query_pointer_reply(c, query, nullptr);
        std::free(xcb_shm_get_image_reply(c, image, nullptr));
        if (!where) break;
        const int x = where->root_x, y = where->root_y;
        std::free(where);
        if (x != lastX || y != lastY) {
            int left = x - kRead / 2 - (lastX - kAhead / 2),
                top = y - kRead / 2 - (lastY - kAhead / 2);
            if (left < 0 || top < 0 || left + kRead > kAhead || top + kRead > kAhead) {
                std::free(xcb_shm_get_image_reply(
                    c,
                    xcb_shm_get_image(c, root, int16_t(x - kAhead / 2), int16_t(y - kAhead / 2),
                                      kAhead, kAhead, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, readSegment,
                                      0),
                    nullptr));
                left = top = (kAhead - kRead) / 2;
            }
            if (twoThreads) {
                std::unique_lock<std::mutex> lock(handOver);
                next = Frame{x, y, left, top};
                handedOver.notify_one();
            } else {
                draw(Frame{x, y, left, top});
            }
            lastX = x;
            lastY = y;
        }
        deadline.tv_nsec += frameNs;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    }
    std::_Exit(1);  // the connection went away; a drawer thread would wait for ever
}
