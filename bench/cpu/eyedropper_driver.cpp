// eyedropper_driver: runs the eyedropper alone, awake, for the side-by-side CPU comparison
// (bench/cpu/compare_magnifiers), woken as the tray view wakes it, with its own settings (click
// to quit on: nothing in the comparison takes its focus). See tool_driver.h.
#include "bench/cpu/tool_driver_serve.h"
#include "eyedropper/eyedropper.h"

int main() {
    return tool_driver::serve<SwatchWindow>("application/x-vnd.quorvane.spyglint-eyedropper-driver",
                                            MSG_EYEDROPPER_CLOSED,
                                            [] { return new SwatchWindow(); }, {});
}
