// The program's entry, and the identity its file carries.
#include "app/fire_up.h"
#include "kit/deskbar/deskbar.h"
#include "kit/display/native/native_displays.h"
#include "kit/storage/app_identity.h"

#define SPYGLINT_DESCRIPTION "Deskbar based magnifier and eyedropper"

KIT_APP_SIGNATURE(SPYGLINT_SIGNATURE);
KIT_APP_FILE_TYPE("application/x-vnd.Be-elfexecutable");
KIT_APP_NO_SUPPORTED_TYPES();
// The build gives the version (cmake/identity.cmake).
KIT_APP_VERSION(B_APP_VERSION_KIND, SPYGLINT_VERSION_MAJOR, SPYGLINT_VERSION_MIDDLE,
                SPYGLINT_VERSION_MINOR, B_APPV_DEVELOPMENT, 0, SPYGLINT_DESCRIPTION,
                SPYGLINT_DESCRIPTION);
// The build names the icon files (cmake/identity.cmake).
#ifdef SPYGLINT_ICON_16
KIT_APP_ICON(16, SPYGLINT_ICON_16);
#endif
#ifdef SPYGLINT_ICON_32
KIT_APP_ICON(32, SPYGLINT_ICON_32);
#endif

// The kit hands the command line to FireUpApp::ArgvReceived. The status says whether what the
// command line asked for was done: scripts that add the tray item can tell. Before the
// application exists, the kit learns the displays this build has and that this program file
// hosts its own tray items (a start as an item's process ends inside FireUpApp's construction).
int main() {
    kit::register_native_displays();
    (void)kit::enable_tray_item_hosting();
    FireUpApp app;
    app.Run();
    return app.ExitStatus();
}
