// What looks, feels and flags tell the window manager, and which focus changes count.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/display/x11/x11_focus.h"
#include "kit/display/x11/x11_window_hints.h"

namespace kit::x11 {
namespace {

bool Has(const std::vector<Atom>& states, Atom state) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

TEST(X11WindowHints, TheToolsAreStackedAndFocusedByTheDisplayAndStillTellWhatTheyAre) {
    const uint32 toolFlags = B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NO_WORKSPACE_ACTIVATION |
                             B_NOT_ANCHORED_ON_ACTIVATE | B_ASYNCHRONOUS_CONTROLS;
    WindowHints h = window_hints(B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL, toolFlags,
                                 NativeWindowKind::kNormal);
    EXPECT_TRUE(h.overrideRedirect);
    EXPECT_TRUE(h.staysAbove);
    EXPECT_TRUE(h.acceptsFocus);
    EXPECT_EQ(h.motif.decorations, 0u);
    EXPECT_EQ(h.type, Atom::_NET_WM_WINDOW_TYPE_UTILITY);
    for (Atom state : {Atom::_NET_WM_STATE_ABOVE, Atom::_NET_WM_STATE_STICKY,
                       Atom::_NET_WM_STATE_SKIP_TASKBAR, Atom::_NET_WM_STATE_SKIP_PAGER})
        EXPECT_TRUE(Has(h.states, state)) << atom_name(state);
    EXPECT_TRUE(h.allDesktops);
    EXPECT_TRUE(h.focusByUserAction);
    EXPECT_TRUE(h.followToCurrentDesktop);
    EXPECT_FALSE(h.motif.functions & MotifHints::kFuncClose);
    EXPECT_FALSE(h.motif.functions & MotifHints::kFuncMaximize);
}

TEST(X11WindowHints, LooksAndFeelsOfTheOtherWindows) {
    struct Case {
        window_look look;
        window_feel feel;
        uint32 flags;
        NativeWindowKind kind;
        Atom type;
        bool decorated, overrideRedirect, acceptsFocus, floating;
    } cases[] = {
        {B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, NativeWindowKind::kNormal,
         Atom::_NET_WM_WINDOW_TYPE_NORMAL, true, false, true, false},
        // The modal look is a dialog; what it blocks is the kit's business, not the manager's.
        {B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL, 0, NativeWindowKind::kNormal,
         Atom::_NET_WM_WINDOW_TYPE_DIALOG, true, false, true, false},
        {B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_AVOID_FOCUS, NativeWindowKind::kNormal,
         Atom::_NET_WM_WINDOW_TYPE_NORMAL, true, false, false, false},
        // Floating windows that the window manager still frames and stacks: only the borderless
        // ones above all applications (the tools) are the display's own.
        {B_FLOATING_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL, 0, NativeWindowKind::kNormal,
         Atom::_NET_WM_WINDOW_TYPE_UTILITY, true, false, true, true},
        {B_NO_BORDER_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL, 0, NativeWindowKind::kNormal,
         Atom::_NET_WM_WINDOW_TYPE_UTILITY, false, false, true, true},
        // Menus: override-redirect pop-ups that never take the focus.
        {B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, NativeWindowKind::kPopup,
         Atom::_NET_WM_WINDOW_TYPE_POPUP_MENU, false, true, false, false},
    };
    for (const Case& c : cases) {
        WindowHints h = window_hints(c.look, c.feel, c.flags, c.kind);
        EXPECT_EQ(h.type, c.type) << atom_name(c.type);
        EXPECT_EQ(h.motif.decorations != 0, c.decorated) << atom_name(c.type);
        EXPECT_EQ(h.overrideRedirect, c.overrideRedirect) << atom_name(c.type);
        EXPECT_FALSE(h.staysAbove) << atom_name(c.type);
        EXPECT_EQ(h.acceptsFocus, c.acceptsFocus) << atom_name(c.type);
        EXPECT_EQ(h.focusByUserAction, c.floating) << atom_name(c.type);
        EXPECT_FALSE(Has(h.states, Atom::_NET_WM_STATE_MODAL));
    }
}

TEST(X11WindowHints, SizeHintsPinNotResizableWindowsAndNameTheContentArea) {
    // Limits in frame units: a frame of Width() 199 is 200 pixels.
    SizeHints free = size_hints(0, 99, 399, 49, 299, 200, 100);
    EXPECT_EQ(free.values[5], 100u);
    EXPECT_EQ(free.values[6], 50u);
    EXPECT_EQ(free.values[7], 400u);
    EXPECT_EQ(free.values[8], 300u);
    EXPECT_EQ(free.values[17], SizeHints::kStaticGravity);
    EXPECT_TRUE(free.values[0] & SizeHints::kPWinGravity);

    SizeHints pinned = size_hints(B_NOT_RESIZABLE, 0, 32767, 0, 32767, 200, 100);
    EXPECT_EQ(pinned.values[5], 200u);
    EXPECT_EQ(pinned.values[7], 200u);
    EXPECT_EQ(pinned.values[6], 100u);
    EXPECT_EQ(pinned.values[8], 100u);

    SizeHints across = size_hints(B_NOT_H_RESIZABLE, 0, 32767, 0, 32767, 200, 100);
    EXPECT_EQ(across.values[5], across.values[7]);
    EXPECT_NE(across.values[6], across.values[8]);
}

TEST(X11Focus, GrabsAndMovesInsideTheWindowChangeNoActivation) {
    EXPECT_TRUE(focus_change_counts(kNotifyNormal, kNotifyNonlinear));
    EXPECT_TRUE(focus_change_counts(kNotifyNormal, kNotifyAncestor));
    EXPECT_TRUE(focus_change_counts(kNotifyWhileGrabbed, kNotifyNonlinear));
    EXPECT_FALSE(focus_change_counts(kNotifyGrab, kNotifyNonlinear));
    EXPECT_FALSE(focus_change_counts(kNotifyUngrab, kNotifyNonlinear));
    EXPECT_FALSE(focus_change_counts(kNotifyNormal, kNotifyInferior));
    EXPECT_FALSE(focus_change_counts(kNotifyNormal, kNotifyPointer));
}

}  // namespace
}  // namespace kit::x11
