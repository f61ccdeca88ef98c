// BMenuItem: one entry of a BMenu — a label, a message and the target it goes to when the item is
// chosen — and BSeparatorItem, the line between groups of items.
//
// An item belongs to at most one menu, which owns it and deletes it with itself. The message and
// target are a BInvoker's: choosing the item sends a copy of the message, with "when" (int64,
// system_time()), "source" (pointer, the item) and "index" (int32, the item's place in its menu)
// added, to the target through a messenger, so it is handled on the target's own thread.
//
// Threads: an item is touched only by the thread that owns its menu (the menu window's thread
// while the menu is open).
#pragma once

#include "kit/app/invoker.h"
#include "kit/support/rect.h"
#include "kit/support/rgb_color.h"
#include "kit/support/string.h"

class BMenu;
class BMessage;

class BMenuItem : public BInvoker {
public:
    // Takes ownership of `message` (may be null: choosing the item then sends nothing).
    // `shortcut` and `modifiers` are only recorded: this kit neither binds them to keys nor draws
    // them.
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    ~BMenuItem() override;

    const char* Label() const { return fLabel.String(); }
    virtual void SetLabel(const char* label);

    // The check mark drawn before the label. In a radio-mode menu, marking an item unmarks the
    // others.
    virtual void SetMarked(bool marked);
    bool IsMarked() const { return fMarked; }

    // A disabled item (or any item of a disabled menu) is drawn greyed and cannot be chosen.
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;

    char Shortcut(uint32* modifiers = nullptr) const;

    // The menu that holds the item, or null.
    BMenu* Menu() const { return fMenu; }
    // Where the item lies in its menu (the menu view's coordinates); invalid before the menu has
    // laid its items out.
    BRect Frame() const { return fFrame; }
    // Whether the item is highlighted now (under the pointer, or reached with the arrow keys).
    bool IsSelected() const { return fSelected; }

    // Sends the message (or `message`) with "when", "source" and "index" added; B_BAD_VALUE
    // without a message, otherwise as BInvoker::Invoke.
    status_t Invoke(BMessage* message = nullptr) override;

protected:
    // The size of what the item shows: its label (and shortcut), without the menu's margins.
    virtual void GetContentSize(float* width, float* height);
    // Draws the item into its menu at Frame(): background, check mark and label.
    virtual void Draw();
    // Separators and other items that can never be chosen nor highlighted say false.
    virtual bool _IsSelectable() const { return IsEnabled(); }

private:
    friend class BMenu;

    // Room around an item's content: the check mark's column on the left, some space on the
    // right, and above and below the text. Separators have none.
    static constexpr float kMarkSpace = 20;
    static constexpr float kRightSpace = 12;
    static constexpr float kVerticalSpace = 3;

    void _DrawMark(BRect frame, rgb_color color);

    BString fLabel;
    char fShortcut;
    uint32 fModifiers;
    bool fMarked = false;
    bool fEnabled = true;
    bool fSelected = false;
    BMenu* fMenu = nullptr;
    BRect fFrame = BRect(0, 0, -1, -1);
};

// A line across the menu; never chosen, never highlighted, carries no message.
class BSeparatorItem : public BMenuItem {
public:
    BSeparatorItem();
    ~BSeparatorItem() override;

    // A separator stays disabled.
    void SetEnabled(bool enabled) override;

protected:
    void GetContentSize(float* width, float* height) override;
    void Draw() override;
    bool _IsSelectable() const override { return false; }
};
