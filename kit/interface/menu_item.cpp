// BMenuItem and BSeparatorItem: what one entry of a menu holds, how big it is and how it looks.
#include "kit/interface/menu_item.h"

#include <cmath>

#include "kit/app/message.h"
#include "kit/graphics/color_utils.h"
#include "kit/interface/menu.h"

// The target starts as null; SetTarget or the menu's SetTargetForItems supplies it later.
BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, nullptr), fLabel(label), fShortcut(shortcut), fModifiers(modifiers) {}

BMenuItem::~BMenuItem() = default;

void BMenuItem::SetLabel(const char* label) {
    // A null label compares as an empty one, so replacing empty with null causes no new layout.
    if (fLabel == (label ? label : "")) return;
    fLabel.SetTo(label);
    // A new label can change the menu's breadth and move the items after this one, so redrawing
    // this item alone would not do.
    if (fMenu) fMenu->_InvalidateLayout();
}

void BMenuItem::SetMarked(bool marked) {
    if (marked == fMarked) return;
    fMarked = marked;
    if (!fMenu) return;
    // The other marks go first, then this item is redrawn. Unmarking skips this step, so a radio
    // menu can end up with nothing marked.
    if (marked) fMenu->_MarkChanged(this);
    fMenu->_ItemChanged(this);
}

void BMenuItem::SetEnabled(bool enabled) {
    if (enabled == fEnabled) return;
    fEnabled = enabled;
    if (fMenu) fMenu->_ItemChanged(this);
}

// The item's own flag is kept apart from the menu's, so enabling the menu again brings back each
// item's earlier state.
bool BMenuItem::IsEnabled() const { return fEnabled && (!fMenu || fMenu->IsEnabled()); }

char BMenuItem::Shortcut(uint32* modifiers) const {
    if (modifiers) *modifiers = fModifiers;
    return fShortcut;
}

status_t BMenuItem::Invoke(BMessage* message) {
    BMessage copy;
    if (status_t status = _StampedCopy(message, this, &copy); status != B_OK) return status;
    // The message may already carry an "index", and adding would put a second value behind it,
    // leaving readers with the old one. An item outside a menu sends -1.
    copy.RemoveName("index");
    (void)copy.AddInt32("index", fMenu ? fMenu->IndexOf(this) : -1);
    return _Send(&copy);
}

// Text is measured with the menu's font, so an item without a menu reports 0 by 0. Sizes round up
// to whole pixels, 41.3 to 42, to keep item frames on the pixel grid.
void BMenuItem::GetContentSize(float* width, float* height) {
    float w = 0, h = 0;
    if (fMenu) {
        font_height metrics;
        fMenu->GetFontHeight(&metrics);
        w = std::ceil(fMenu->StringWidth(Label()));
        h = std::ceil(metrics.ascent + metrics.descent);
    }
    if (width) *width = w;
    if (height) *height = h;
}

void BMenuItem::Draw() {
    BMenu* menu = fMenu;
    if (!menu || !fFrame.IsValid()) return;
    const bool enabled = IsEnabled();
    // A disabled item is never shown highlighted, even if its selected flag is still set.
    const bool highlighted = fSelected && enabled;
    const rgb_color background =
        highlighted ? ui_color(B_MENU_SELECTED_BACKGROUND_COLOR) : menu->ViewColor();
    rgb_color text =
        highlighted ? ui_color(B_MENU_SELECTED_ITEM_TEXT_COLOR) : ui_color(B_MENU_ITEM_TEXT_COLOR);
    // Greyed text is derived from the background, not from the normal text colour.
    if (!enabled) text = tint_color(background, B_DISABLED_LABEL_TINT);

    menu->SetDrawingMode(B_OP_COPY);
    menu->SetHighColor(background);
    // Filling the whole frame wipes the previous highlight and mark before anything is drawn on
    // top.
    menu->FillRect(fFrame);
    if (fMarked) _DrawMark(fFrame, text);

    font_height metrics;
    menu->GetFontHeight(&metrics);
    menu->SetHighColor(text);
    menu->SetLowColor(background);
    // DrawString takes the baseline, not the top: with the frame's top at 21 and an ascent of
    // 11.2, the text sits at 21 + 3 + 12 = 36.
    menu->DrawString(Label(), BPoint(fFrame.left + kMarkSpace,
                                     fFrame.top + kVerticalSpace + std::ceil(metrics.ascent)));
}

void BMenuItem::_DrawMark(BRect frame, rgb_color color) {
    // A tick two pixels wide, centred down the item in the mark column.
    const float x = frame.left + 6;
    // For a frame with left 1, top 1 and bottom 20 the middle is 10, and the tick runs from (7,
    // 10) to (10, 13) to (16, 6), inside the mark column.
    const float middle = std::floor((frame.top + frame.bottom) / 2);
    fMenu->SetHighColor(color);
    fMenu->SetPenSize(2);
    fMenu->StrokeLine(BPoint(x, middle), BPoint(x + 3, middle + 3));
    fMenu->StrokeLine(BPoint(x + 3, middle + 3), BPoint(x + 9, middle - 4));
    // The pen belongs to the shared menu view, so it goes back to 1 for the lines of separators
    // and the menu's border.
    fMenu->SetPenSize(1);
}

// --- BSeparatorItem

namespace {
// Pixels a separator takes along the menu's layout; its line runs through the middle.
constexpr float kSeparatorThickness = 9;
}  // namespace

// The base version is named because this class's own SetEnabled ignores its argument and would
// leave the item enabled.
BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr) { BMenuItem::SetEnabled(false); }

BSeparatorItem::~BSeparatorItem() = default;

void BSeparatorItem::SetEnabled(bool) {}

// The breadth is 0 so that the other items decide it; layout then stretches the separator across
// the menu.
void BSeparatorItem::GetContentSize(float* width, float* height) {
    const bool row = Menu() && Menu()->Layout() == B_ITEMS_IN_ROW;
    if (width) *width = row ? kSeparatorThickness : 0;
    if (height) *height = row ? 0 : kSeparatorThickness;
}

void BSeparatorItem::Draw() {
    BMenu* menu = Menu();
    const BRect frame = Frame();
    if (!menu || !frame.IsValid()) return;
    // An engraved line: a shadow with a highlight under (or beside) it.
    const rgb_color background = menu->ViewColor();
    menu->SetDrawingMode(B_OP_COPY);
    menu->SetHighColor(background);
    menu->FillRect(frame);
    const rgb_color shadow = tint_color(background, B_DARKEN_2_TINT);
    const rgb_color shine = tint_color(background, B_LIGHTEN_2_TINT);
    if (menu->Layout() == B_ITEMS_IN_ROW) {
        // A frame from 30 to 38 puts the shadow at 34 and the highlight at 35, with both lines
        // stopping 2 pixels short of the frame's ends.
        const float x = std::floor((frame.left + frame.right) / 2);
        menu->SetHighColor(shadow);
        menu->StrokeLine(BPoint(x, frame.top + 2), BPoint(x, frame.bottom - 2));
        menu->SetHighColor(shine);
        menu->StrokeLine(BPoint(x + 1, frame.top + 2), BPoint(x + 1, frame.bottom - 2));
    } else {
        const float y = std::floor((frame.top + frame.bottom) / 2);
        menu->SetHighColor(shadow);
        menu->StrokeLine(BPoint(frame.left + 2, y), BPoint(frame.right - 2, y));
        menu->SetHighColor(shine);
        menu->StrokeLine(BPoint(frame.left + 2, y + 1), BPoint(frame.right - 2, y + 1));
    }
}
