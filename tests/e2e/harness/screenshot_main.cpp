// x11_screenshot FILE.png: writes the root window of $DISPLAY (every monitor) as a PNG file.
// Used by `make run` and by people looking at what an end-to-end test saw.
#include <cstdio>
#include <cstdlib>

#include "tests/e2e/harness/x_probe.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: x11_screenshot FILE.png\n");
        return 2;
    }
    const char* display = getenv("DISPLAY");
    e2e::XProbe probe(display ? display : "");
    if (!probe.Connected()) {
        fprintf(stderr, "x11_screenshot: cannot open display \"%s\"\n", display ? display : "");
        return 1;
    }
    auto image = probe.GrabRoot();
    if (!image || !image->WritePng(argv[1])) {
        fprintf(stderr, "x11_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
