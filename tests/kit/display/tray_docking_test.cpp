// The docking states of a tray icon (wanting, docked, handed back, docking again on a new tray)
// and the steps each change asks of the display.
#include "kit/display/tray_docking.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace kit {
namespace {

using Steps = TrayDocking::Steps;
using Parent = TrayDocking::Parent;

// Steps as letters, for tables: L lost the tray, V leave it, W withdraw, S adopt the slot,
// A ask a tray, C changed.
std::string letters(const Steps& s) {
    std::string out;
    if (s.lostTray) out += 'L';
    if (s.leaveTray) out += 'V';
    if (s.withdraw) out += 'W';
    if (s.adoptSlot) out += 'S';
    if (s.askTray) out += 'A';
    if (s.changed) out += 'C';
    return out;
}

// The states a case starts from.
TrayDocking waiting(bool redock) {
    TrayDocking d;
    (void)d.Dock(redock, true);
    return d;
}
TrayDocking docked(bool redock) {
    TrayDocking d = waiting(redock);
    (void)d.Reparented(Parent::kTray, false);
    return d;
}
TrayDocking waiting_without_tray() {
    TrayDocking d;
    (void)d.Dock(true, false);
    return d;
}

TEST(TrayDocking, EachChangeGivesItsStepsAndState) {
    struct Case {
        const char* what;
        std::function<TrayDocking()> from;
        std::function<Steps(TrayDocking&)> change;
        std::string steps;
        bool wanted, docked;
    };
    const Case cases[] = {
        {"dock with a tray", [] { return TrayDocking(); },
         [](TrayDocking& d) { return d.Dock(false, true); }, "A", true, false},
        {"dock without a tray", [] { return TrayDocking(); },
         [](TrayDocking& d) { return d.Dock(false, false); }, "", false, false},
        {"dock without a tray, redocking: waits", [] { return TrayDocking(); },
         [](TrayDocking& d) { return d.Dock(true, false); }, "", true, false},
        {"the tray takes it", [] { return waiting(false); },
         [](TrayDocking& d) { return d.Reparented(Parent::kTray, false); }, "SC", true, true},
        {"the tray says it holds it", [] { return waiting(false); },
         [](TrayDocking& d) { return d.Embedded(); }, "SC", true, true},
        {"an embed notice while docked", [] { return docked(false); },
         [](TrayDocking& d) { return d.Embedded(); }, "", true, true},
        {"an embed notice unasked", [] { return TrayDocking(); },
         [](TrayDocking& d) { return d.Embedded(); }, "", false, false},
        {"handed back to the root, redocking", [] { return docked(true); },
         [](TrayDocking& d) { return d.Reparented(Parent::kRoot, false); }, "LWC", true, false},
        {"handed back while a new tray runs", [] { return docked(true); },
         [](TrayDocking& d) { return d.Reparented(Parent::kRoot, true); }, "LWAC", true, false},
        {"handed back, one-shot: stops wanting", [] { return docked(false); },
         [](TrayDocking& d) { return d.Reparented(Parent::kRoot, true); }, "LWC", false, false},
        {"put elsewhere by the tray", [] { return docked(true); },
         [](TrayDocking& d) { return d.Reparented(Parent::kOther, false); }, "LWC", true, false},
        {"framed by a window manager while waiting", [] { return waiting_without_tray(); },
         [](TrayDocking& d) { return d.Reparented(Parent::kOther, false); }, "W", true, false},
        {"back on the root while waiting", [] { return waiting_without_tray(); },
         [](TrayDocking& d) { return d.Reparented(Parent::kRoot, false); }, "", true, false},
        {"a tray docks it unwanted: it leaves", [] { return TrayDocking(); },
         [](TrayDocking& d) { return d.Reparented(Parent::kTray, false); }, "V", false, false},
        {"moved inside the tray", [] { return docked(false); },
         [](TrayDocking& d) { return d.Reparented(Parent::kTray, false); }, "", true, true},
        {"mapped while waiting", [] { return waiting_without_tray(); },
         [](TrayDocking& d) { return d.Mapped(); }, "W", true, false},
        {"mapped while docked", [] { return docked(false); },
         [](TrayDocking& d) { return d.Mapped(); }, "", true, true},
        {"unmapped, its tray gone", [] { return docked(true); },
         [](TrayDocking& d) { return d.Unmapped(true, true, true); }, "LWAC", true, false},
        {"unmapped by its own tray", [] { return docked(true); },
         [](TrayDocking& d) { return d.Unmapped(true, false, false); }, "", true, true},
        {"unmapped while hidden", [] { return docked(true); },
         [](TrayDocking& d) { return d.Unmapped(false, true, false); }, "", true, true},
        {"destroyed while docked, redocking", [] { return docked(true); },
         [](TrayDocking& d) { return d.Destroyed(); }, "AC", true, false},
        {"destroyed while docked, one-shot", [] { return docked(false); },
         [](TrayDocking& d) { return d.Destroyed(); }, "C", false, false},
        {"destroyed while waiting", [] { return waiting_without_tray(); },
         [](TrayDocking& d) { return d.Destroyed(); }, "A", true, false},
        {"a tray appears while waiting", [] { return waiting_without_tray(); },
         [](TrayDocking& d) { return d.TrayAppeared(); }, "A", true, false},
        {"a tray appears while docked", [] { return docked(true); },
         [](TrayDocking& d) { return d.TrayAppeared(); }, "", true, true},
        {"a tray appears, one-shot", [] { return waiting(false); },
         [](TrayDocking& d) { return d.TrayAppeared(); }, "", true, false},
        {"undocked while docked", [] { return docked(true); },
         [](TrayDocking& d) { return d.Undock(); }, "VC", false, false},
        {"undocked while waiting", [] { return waiting_without_tray(); },
         [](TrayDocking& d) { return d.Undock(); }, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrayDocking docking = c.from();
        EXPECT_EQ(letters(c.change(docking)), c.steps);
        EXPECT_EQ(docking.Wanted(), c.wanted);
        EXPECT_EQ(docking.Docked(), c.docked);
    }
}

// A persistent icon over a panel that restarts: docked, handed back, asked again when the new
// panel appears, docked again; a one-shot icon ends with its panel.
TEST(TrayDocking, APersistentIconDocksAgainOnEveryNewTray) {
    TrayDocking icon = docked(true);
    for (int restart = 0; restart < 3; ++restart) {
        SCOPED_TRACE(restart);
        EXPECT_EQ(letters(icon.Reparented(Parent::kRoot, false)), "LWC");
        EXPECT_EQ(letters(icon.TrayAppeared()), "A");
        EXPECT_EQ(letters(icon.Reparented(Parent::kTray, false)), "SC");
    }
    TrayDocking once = docked(false);
    EXPECT_EQ(letters(once.Reparented(Parent::kRoot, false)), "LWC");
    EXPECT_EQ(letters(once.TrayAppeared()), "");
    EXPECT_FALSE(once.Redocks());
}

}  // namespace
}  // namespace kit
