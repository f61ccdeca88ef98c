// magnifier_driver: runs the magnifier alone, awake, for the side-by-side CPU comparison
// (bench/cpu/compare_magnifiers). It makes the MagnifyWindow as the tray view does (constructed,
// loop started while hidden, owner set), gives it the size and level the comparison uses (a
// 201 by 201 window at level 3) and wakes it, then serves until it is killed.
//
// It prints "awake" once the wake is queued, and "asleep" at every sleep report (there should be
// none: click to quit stays off), so that the harness can tell a magnifier that stopped working
// from one that is cheap.
#include <cstdio>

#include "common/spyglint_messages.h"
#include "kit/app/application.h"
#include "kit/app/message.h"
#include "kit/interface/view.h"
#include "magnifier/magnifier.h"

namespace {

// The magnifier's owner, as the tray view is: a view whose looper hears the sleep reports.
class OwnerView : public BView {
public:
    OwnerView() : BView(BRect(0, 0, 15, 14), "owner", 0, 0) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == MSG_MAGNIFIER_CLOSED) {
            printf("asleep\n");
            fflush(stdout);
            return;
        }
        BView::MessageReceived(message);
    }
};

class DriverApp : public BApplication {
public:
    DriverApp() : BApplication("application/x-vnd.quorvane.spyglint-magnifier-driver") {}

    void ReadyToRun() override {
        AddHandler(&fOwner);
        fMagnifier = new MagnifyWindow();
        fMagnifier->Run();
        fMagnifier->SetOwner(&fOwner);

        BMessage size(MSG_SET_WINDOW_SIZE);
        (void)size.AddRect("mag_window", BRect(0, 0, 200, 200));
        BMessage level(MSG_SET_MAGNIFICATION);
        (void)level.AddDouble("mag_level", 3.0);
        if (fMagnifier->PostMessage(&size) != B_OK || fMagnifier->PostMessage(&level) != B_OK ||
            fMagnifier->PostMessage(MSG_WAKE_UP) != B_OK) {
            fprintf(stderr, "magnifier_driver: the magnifier does not take messages\n");
            Quit();
            return;
        }
        printf("awake\n");
        fflush(stdout);
    }

    ~DriverApp() override {
        Lock();
        RemoveHandler(&fOwner);
        Unlock();
    }

private:
    OwnerView fOwner;
    MagnifyWindow* fMagnifier = nullptr;  // quits itself with the application
};

}  // namespace

int main() {
    DriverApp app;
    if (app.InitCheck() != B_OK) {
        fprintf(stderr, "magnifier_driver: the application did not start\n");
        return 1;
    }
    app.Run();
    return 0;
}
