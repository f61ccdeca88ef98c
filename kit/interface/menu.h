// BMenu: a view that lists menu items and lets the user choose one, with the pointer or the keys.
//
// The menu owns its items and deletes them with itself. It lays them out in a column (each item
// as wide as the menu) or in a row, draws them with the plain system font — a check mark before
// marked items, a line for separators, the highlighted item in the selection colours — and
// handles input:
//   - the pointer highlights the selectable item under it; a press and release on an item
//     chooses it;
//   - the arrow keys (up and down in a column, left and right in a row) move the highlight over
//     the selectable items, wrapping at the ends; Enter or Space chooses the highlighted item;
//     Escape ends the round without a choice.
// Choosing an item marks it first when the menu is in radio mode, then invokes it (its message
// goes to its target). BPopUpMenu shows a menu in a pop-up window of its own and closes it when
// the round ends.
//
// Threads: once attached, the menu and its items belong to its window's thread.
#pragma once

#include <vector>

#include "kit/app/messenger.h"
#include "kit/interface/view.h"

class BHandler;
class BMenuItem;

enum menu_layout : int32 {
    B_ITEMS_IN_ROW = 0,
    B_ITEMS_IN_COLUMN = 1,
};

class BMenu : public BView {
public:
    explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BMenu() override;

    // --- Items. The menu takes ownership of what it adds; an item already in a menu (or a null
    // one) is refused. RemoveItem hands ownership back to the caller.

    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32 index);
    bool AddSeparatorItem();
    bool RemoveItem(BMenuItem* item);
    BMenuItem* RemoveItem(int32 index);

    int32 CountItems() const { return int32(fItems.size()); }
    // Null outside 0 .. CountItems() - 1.
    BMenuItem* ItemAt(int32 index) const;
    // -1 when the item is not in this menu.
    int32 IndexOf(const BMenuItem* item) const;
    // The first item with that label / whose message has that command; null when none.
    BMenuItem* FindItem(const char* label) const;
    BMenuItem* FindItem(uint32 command) const;
    // The first marked item, or null.
    BMenuItem* FindMarked() const;

    // Points every item now in the menu at `target` (see BInvoker::SetTarget). B_OK, or the
    // first error met (the other items are still set).
    status_t SetTargetForItems(BHandler* target);
    status_t SetTargetForItems(BMessenger messenger);

    // --- Behaviour.

    // In radio mode at most one item is marked: marking one (or choosing it) unmarks the rest.
    virtual void SetRadioMode(bool on);
    bool IsRadioMode() const { return fRadioMode; }
    // The menu's label follows its marked item. Turning it on also turns on radio mode; a
    // pop-up menu with it opens with the marked item under the pointer.
    virtual void SetLabelFromMarked(bool on);
    bool IsLabelFromMarked() const { return fLabelFromMarked; }
    // A disabled menu draws every item greyed and lets none be chosen.
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }
    menu_layout Layout() const { return fLayout; }

    // The size that shows every item: the widest (in a column) or the tallest (in a row) item
    // decides the breadth, the items' sizes add up along the layout.
    void GetPreferredSize(float* width, float* height) override;

    // --- Hooks.

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

protected:
    // How the round of use that is starting treats the release of the button held now: over a
    // selectable item it chooses the item; inside `stayOpenArea` (screen coordinates) or the
    // menu, or anywhere with `stayOpenAnywhere`, the menu stays open for a click; elsewhere the
    // round ends without a choice. Without a held button the menu simply waits for a click.
    // Presses outside the menu end the round too (a pop-up receives every press).
    void _BeginRound(bool buttonHeld, BRect stayOpenArea, bool stayOpenAnywhere);
    // The round ended: `chosen` is the item picked, null when the user chose nothing. The
    // default invokes the chosen item; BPopUpMenu also closes its window. The menu is already
    // back at rest (nothing highlighted) when this is called.
    virtual void _RoundEnded(BMenuItem* chosen);
    // Works out the items' frames for the current bounds, when they are out of date.
    void _LayOutItems();

private:
    friend class BMenuItem;

    enum class Round {
        kButtonHeld,  // the button that opened the menu is still down
        kOpen,        // waiting for a press
        kPressed,     // a press landed on the menu; its release chooses
    };

    void _ItemChanged(BMenuItem* item);
    void _MarkChanged(BMenuItem* item);
    void _InvalidateLayout();
    void _ContentSize(BMenuItem* item, float* width, float* height);
    int32 _IndexAt(BPoint where);
    bool _IsSelectable(int32 index) const;
    void _Select(int32 index);
    void _Step(int32 direction);
    void _Choose(BMenuItem* item);
    void _End(BMenuItem* chosen);
    uint32 _ButtonsAfterEvent() const;

    std::vector<BMenuItem*> fItems;  // owned
    menu_layout fLayout;
    bool fRadioMode = false;
    bool fLabelFromMarked = false;
    bool fEnabled = true;
    bool fLayoutValid = false;
    BRect fLaidOutBounds;  // the bounds the item frames were computed for
    int32 fSelected = -1;

    Round fRound = Round::kOpen;
    BRect fStayOpenArea = BRect(0, 0, -1, -1);
    bool fStayOpenAnywhere = false;
};
