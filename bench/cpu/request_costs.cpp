// request_costs: what the X server spends on each kind of request a pointer frame sends, and what
// a round trip costs the client, on the server of $DISPLAY (whose process id is the argument).
// Each case runs 2000 times, half a millisecond apart, so that the server sleeps between them
// as it does between frames; the server's CPU time comes from /proc/<pid>/schedstat, the
// client's from its own CPU clock. A frame's cost is mostly the turns: see docs/benchmarks.md.
//
//   request_costs <server pid>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int kRounds = 2000;

long long server_ns(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    stat >> ns;
    return ns;
}

long long own_ns() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: request_costs <X server pid>\n");
        return 2;
    }
    const int server = std::atoi(argv[1]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "request_costs: cannot open the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    // A tool's window: override-redirect, 201 by 201, with its pixmap and a staging segment.
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 100, 100, 201, 201, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    xcb_map_window(c, window);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, window, 201, 201);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    const int shm = shmget(IPC_PRIVATE, 1 << 20, IPC_CREAT | 0600);
    if (shm < 0 || shmat(shm, nullptr, 0) == reinterpret_cast<void*>(-1)) {
        std::fprintf(stderr, "request_costs: no shared memory\n");
        return 1;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    xcb_shm_attach(c, segment, uint32_t(shm), 0);
    auto sync = [&] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    sync();
    shmctl(shm, IPC_RMID, nullptr);

    auto read = [&](int i, uint16_t size) {
        return xcb_shm_get_image(c, root, int16_t(200 + i % 50), 200, size, size, ~0u,
                                 XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0);
    };
    auto present = [&] {
        xcb_shm_put_image(c, pixmap, gc, 201, 201, 0, 0, 201, 201, 0, 0, screen->root_depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
        xcb_copy_area(c, pixmap, window, gc, 0, 0, 0, 0, 201, 201);
    };
    auto move = [&](int i) {
        const int32_t place[] = {100 + (i % 2) * 8, 100};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    };
    auto run = [&](const char* name, auto one) {
        sync();
        const long long s0 = server_ns(server), p0 = own_ns();
        for (int i = 0; i < kRounds; ++i) {
            one(i);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const long long s1 = server_ns(server), p1 = own_ns();
        std::printf("%-48s server %6.1f us   client %6.1f us\n", name,
                    double(s1 - s0) / 1e3 / kRounds, double(p1 - p0) / 1e3 / kRounds);
    };
    run("sleep only", [](int) {});
    run("round trip (GetInputFocus)", [&](int) { sync(); });
    run("QueryPointer",
        [&](int) { std::free(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr)); });
    run("ShmGetImage 68x68",
        [&](int i) { std::free(xcb_shm_get_image_reply(c, read(i, 68), nullptr)); });
    run("QueryPointer + ShmGetImage 116x116, one flush", [&](int i) {
        const auto query = xcb_query_pointer(c, root);
        const auto image = read(i, 116);
        std::free(xcb_query_pointer_reply(c, query, nullptr));
        std::free(xcb_shm_get_image_reply(c, image, nullptr));
    });
    run("present 201x201 (put + copy), round trip", [&](int) {
        present();
        sync();
    });
    run("move 8 pixels, round trip", [&](int i) {
        move(i);
        sync();
    });
    run("move + present, flushed (a frame's second turn)", [&](int i) {
        move(i);
        present();
        xcb_flush(c);
    });
    xcb_disconnect(c);
    return 0;
}
