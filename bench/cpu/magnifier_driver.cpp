// magnifier_driver: runs the magnifier alone, awake, for the side-by-side CPU comparison
// (bench/cpu/compare_magnifiers): 201 by 201 at level 3, as the tray view would wake it with
// those settings; click to quit stays off. See tool_driver.h.
#include "bench/cpu/tool_driver_serve.h"
#include "magnifier/magnifier.h"

int main() {
    auto* size = new BMessage(MSG_SET_WINDOW_SIZE);
    (void)size->AddRect("mag_window", BRect(0, 0, 200, 200));
    auto* level = new BMessage(MSG_SET_MAGNIFICATION);
    (void)level->AddDouble("mag_level", 3.0);
    return tool_driver::serve<MagnifyWindow>("application/x-vnd.quorvane.spyglint-magnifier-driver",
                                             MSG_MAGNIFIER_CLOSED,
                                             [] { return new MagnifyWindow(); }, {size, level});
}
