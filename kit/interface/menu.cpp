// BMenu: the item list, its layout, its drawing and the round of use (pointer and keys).
#include "kit/interface/menu.h"

#include <algorithm>
#include <cstring>

#include "kit/app/message.h"
#include "kit/display/display_events.h"
#include "kit/graphics/color_utils.h"
#include "kit/interface/menu_item.h"
#include "kit/interface/window.h"

namespace {
// The frame drawn around the items.
constexpr float kBorder = 1;
}  // namespace

// The view starts with a placeholder frame at the origin, so whoever shows the menu must size it,
// normally from GetPreferredSize.
BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_NONE, B_WILL_DRAW), fLayout(layout) {
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

BMenu::~BMenu() {
    for (BMenuItem* item : fItems) {
        // Detached before the delete, so that a subclass destructor finds no menu rather than one
        // that is half destroyed.
        item->fMenu = nullptr;
        delete item;
    }
}

// --- Items

bool BMenu::AddItem(BMenuItem* item) { return AddItem(item, CountItems()); }

// An index equal to CountItems() appends. On false nothing has changed and the item still belongs
// to the caller.
bool BMenu::AddItem(BMenuItem* item, int32 index) {
    if (!item || item->fMenu || index < 0 || index > CountItems()) return false;
    fItems.insert(fItems.begin() + index, item);
    item->fMenu = this;
    // The highlight follows its item, not its place: with item 2 highlighted, inserting at 1 or 2
    // makes it item 3.
    if (fSelected >= index) fSelected++;
    // An item that arrives already marked wins: the marks set earlier in a radio menu are cleared.
    if (fRadioMode && item->IsMarked()) _MarkChanged(item);
    _InvalidateLayout();
    return true;
}

bool BMenu::AddSeparatorItem() { return AddItem(new BSeparatorItem); }

bool BMenu::RemoveItem(BMenuItem* item) {
    // IndexOf gives -1 for null or for another menu's item, so both return false without touching
    // the list.
    const int32 index = IndexOf(item);
    return index >= 0 && RemoveItem(index) == item;
}

BMenuItem* BMenu::RemoveItem(int32 index) {
    BMenuItem* item = ItemAt(index);
    if (!item) return nullptr;
    // fSelected is an index, so it must be corrected before the erase shifts the later items down:
    // with 3 highlighted, removing 1 makes it 2.
    if (fSelected == index)
        fSelected = -1;
    else if (fSelected > index)
        fSelected--;
    fItems.erase(fItems.begin() + index);
    item->fMenu = nullptr;
    item->fSelected = false;
    item->fFrame = BRect(0, 0, -1, -1);
    _InvalidateLayout();
    return item;
}

BMenuItem* BMenu::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems()) return nullptr;
    return fItems[size_t(index)];
}

int32 BMenu::IndexOf(const BMenuItem* item) const {
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : int32(it - fItems.begin());
}

BMenuItem* BMenu::FindItem(const char* label) const {
    if (!label) return nullptr;
    for (BMenuItem* item : fItems) {
        if (std::strcmp(item->Label(), label) == 0) return item;
    }
    return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const {
    for (BMenuItem* item : fItems) {
        // Items without a message never match, whatever command is asked for.
        if (item->Message() && item->Command() == command) return item;
    }
    return nullptr;
}

BMenuItem* BMenu::FindMarked() const {
    for (BMenuItem* item : fItems) {
        if (item->IsMarked()) return item;
    }
    return nullptr;
}

status_t BMenu::SetTargetForItems(BHandler* target) {
    status_t first = B_OK;
    for (BMenuItem* item : fItems) {
        const status_t status = item->SetTarget(target);
        // Keeps the first failure but goes on, so one bad item does not leave the later ones with
        // their old target.
        if (first == B_OK) first = status;
    }
    return first;
}

status_t BMenu::SetTargetForItems(BMessenger messenger) {
    status_t first = B_OK;
    for (BMenuItem* item : fItems) {
        const status_t status = item->SetTarget(messenger);
        if (first == B_OK) first = status;
    }
    return first;
}

// --- Behaviour

void BMenu::SetRadioMode(bool on) { fRadioMode = on; }

// Turning this off leaves radio mode on; a caller that wants several marks again must also call
// SetRadioMode(false).
void BMenu::SetLabelFromMarked(bool on) {
    fLabelFromMarked = on;
    if (on) SetRadioMode(true);
}

void BMenu::SetEnabled(bool enabled) {
    if (enabled == fEnabled) return;
    fEnabled = enabled;
    // The highlight is dropped as well, since a disabled menu has no selectable items.
    if (!enabled) _Select(-1);
    Invalidate();
}

// Clears fMarked directly, so an overridden SetMarked is not called on the items that lose their
// mark. The item passed in keeps its own.
void BMenu::_MarkChanged(BMenuItem* item) {
    if (!fRadioMode) return;
    for (BMenuItem* other : fItems) {
        if (other != item && other->fMarked) {
            other->fMarked = false;
            _ItemChanged(other);
        }
    }
}

void BMenu::_ItemChanged(BMenuItem* item) {
    if (!fEnabled && item->fSelected) item->fSelected = false;
    // The change may have disabled the highlighted item, which must then give up the highlight.
    if (fSelected >= 0 && !_IsSelectable(fSelected)) _Select(-1);
    // A frame can be trusted for a partial redraw only while the layout is current; otherwise the
    // whole menu is redrawn.
    if (fLayoutValid && item->fFrame.IsValid())
        Invalidate(item->fFrame);
    else
        Invalidate();
}

// --- Layout

void BMenu::_InvalidateLayout() {
    // The frames are not recomputed here but on the next draw, hit test or highlight change, so
    // adding many items costs one layout.
    fLayoutValid = false;
    Invalidate();
}

void BMenu::_ContentSize(BMenuItem* item, float* width, float* height) {
    item->GetContentSize(width, height);
    // A label measuring 50 by 14 becomes 82 by 20: 20 for the mark and 12 on the right, plus 3
    // above and below.
    if (dynamic_cast<BSeparatorItem*>(item)) return;
    *width += BMenuItem::kMarkSpace + BMenuItem::kRightSpace;
    *height += 2 * BMenuItem::kVerticalSpace;
}

void BMenu::GetPreferredSize(float* width, float* height) {
    // Pixels across and down; a frame's Width() is one less.
    float along = 0, across = 0;
    for (BMenuItem* item : fItems) {
        float w = 0, h = 0;
        _ContentSize(item, &w, &h);
        along += fLayout == B_ITEMS_IN_COLUMN ? h : w;
        across = std::max(across, fLayout == B_ITEMS_IN_COLUMN ? w : h);
    }
    // A column of two 82 by 20 items and a separator 9 high needs 84 by 51 pixels with the border,
    // so the results are 83 and 50.
    const float pixelsWide = (fLayout == B_ITEMS_IN_COLUMN ? across : along) + 2 * kBorder;
    const float pixelsHigh = (fLayout == B_ITEMS_IN_COLUMN ? along : across) + 2 * kBorder;
    if (width) *width = pixelsWide - 1;
    if (height) *height = pixelsHigh - 1;
}

void BMenu::_LayOutItems() {
    const BRect bounds = Bounds();
    // The bounds are compared too, because a column item's right edge and a row item's bottom edge
    // come from them and go stale on a resize.
    if (fLayoutValid && fLaidOutBounds == bounds) return;
    float position = kBorder;
    for (BMenuItem* item : fItems) {
        float w = 0, h = 0;
        _ContentSize(item, &w, &h);
        if (fLayout == B_ITEMS_IN_COLUMN) {
            // Edges are inclusive, hence the -1: a first item 20 high covers rows 1 to 20 and the
            // next starts at 21.
            item->fFrame = BRect(kBorder, position, bounds.right - kBorder, position + h - 1);
            position += h;
        } else {
            item->fFrame = BRect(position, kBorder, position + w - 1, bounds.bottom - kBorder);
            position += w;
        }
    }
    fLayoutValid = true;
    fLaidOutBounds = bounds;
}

// --- Drawing

void BMenu::Draw(BRect updateRect) {
    // Must come first, since the update test below reads the item frames.
    _LayOutItems();
    SetDrawingMode(B_OP_COPY);
    SetHighColor(tint_color(ViewColor(), B_DARKEN_2_TINT));
    StrokeRect(Bounds());
    for (BMenuItem* item : fItems) {
        if (item->fFrame.Intersects(updateRect)) item->Draw();
    }
}

// --- The round of use

void BMenu::_BeginRound(bool buttonHeld, BRect stayOpenArea, bool stayOpenAnywhere) {
    _Select(-1);
    fRound = buttonHeld ? Round::kButtonHeld : Round::kOpen;
    fStayOpenArea = stayOpenArea;
    fStayOpenAnywhere = stayOpenAnywhere;
}

// Returns -1 outside the menu and on its border. The item found may still be disabled or a
// separator, so callers check _IsSelectable as well.
int32 BMenu::_IndexAt(BPoint where) {
    if (!Bounds().Contains(where)) return -1;
    _LayOutItems();
    for (int32 i = 0; i < CountItems(); i++) {
        if (fItems[size_t(i)]->fFrame.Contains(where)) return i;
    }
    return -1;
}

bool BMenu::_IsSelectable(int32 index) const {
    // ItemAt gives null for -1, so callers can pass a failed hit test or an empty highlight
    // straight in.
    const BMenuItem* item = ItemAt(index);
    return item && fEnabled && item->_IsSelectable();
}

// Moves the highlight, or clears it with -1. It does not check that the item is selectable;
// callers do.
void BMenu::_Select(int32 index) {
    if (index == fSelected) return;
    // Both the old and the new item are invalidated by frame, so the frames must be current first.
    _LayOutItems();
    if (BMenuItem* old = ItemAt(fSelected)) {
        old->fSelected = false;
        Invalidate(old->fFrame);
    }
    fSelected = index;
    if (BMenuItem* item = ItemAt(index)) {
        item->fSelected = true;
        Invalidate(item->fFrame);
    }
}

void BMenu::_Step(int32 direction) {
    const int32 count = CountItems();
    if (count == 0) return;
    // With no highlight the search starts just off one end, so a forward step lands on item 0 and
    // a backward step on the last.
    int32 index = fSelected >= 0 ? fSelected : (direction > 0 ? -1 : count);
    for (int32 tried = 0; tried < count; tried++) {
        // Adding count keeps the remainder from going negative: with 5 items, stepping back from 0
        // gives (-1 + 5) % 5 = 4. The loop bound ends the search when no item is selectable.
        index = ((index + direction) % count + count) % count;
        if (_IsSelectable(index)) {
            _Select(index);
            return;
        }
    }
}

void BMenu::_Choose(BMenuItem* item) {
    // Marked before the round ends, so _RoundEnded and the item's target can already see the new
    // mark.
    if (fRadioMode) item->SetMarked(true);
    _End(item);
}

void BMenu::_End(BMenuItem* chosen) {
    // State is reset before the hook runs, because an override may close the window or let another
    // thread take the menu over.
    _Select(-1);
    fRound = Round::kOpen;
    _RoundEnded(chosen);
}

void BMenu::_RoundEnded(BMenuItem* chosen) {
    if (chosen) (void)chosen->Invoke();
}

// Reads the buttons still down from the message being handled. Without a window or a message it
// returns 0, which MouseUp takes as everything released.
uint32 BMenu::_ButtonsAfterEvent() const {
    BMessage* event = Window() ? Window()->CurrentMessage() : nullptr;
    return event ? uint32(event->GetInt32(kit::event_field::kButtons, 0)) : 0;
}

void BMenu::MouseDown(BPoint where) {
    if (fRound == Round::kPressed) return;  // another button joined the press
    // In kButtonHeld a press means the opening release went elsewhere (it came before the menu
    // was up): the menu is simply open now.
    if (!Bounds().Contains(where)) {
        _End(nullptr);
        return;
    }
    fRound = Round::kPressed;
    const int32 index = _IndexAt(where);
    // A press on a separator or disabled item still counts as a press but highlights nothing.
    _Select(_IsSelectable(index) ? index : -1);
    (void)SetMouseEventMask(B_POINTER_EVENTS);
}

void BMenu::MouseUp(BPoint where) {
    // With several buttons down, only the release of the last one counts.
    if (_ButtonsAfterEvent() != 0) return;
    const int32 index = _IndexAt(where);
    // In kOpen no press has landed on the menu, so a stray release must not choose anything.
    if (fRound != Round::kOpen && _IsSelectable(index)) {
        _Choose(ItemAt(index));
        return;
    }
    if (fRound == Round::kButtonHeld && !Bounds().Contains(where) && !fStayOpenAnywhere &&
        !fStayOpenArea.Contains(ConvertToScreen(where))) {
        _End(nullptr);
        return;
    }
    // A press released off any selectable item chooses nothing, and the menu waits for another
    // click.
    fRound = Round::kOpen;
}

void BMenu::MouseMoved(BPoint where, uint32, const BMessage*) {
    const int32 index = _IndexAt(where);
    // Moving over a separator, a disabled item or out of the menu clears the highlight, even one
    // set with the arrow keys.
    _Select(_IsSelectable(index) ? index : -1);
}

void BMenu::KeyDown(const char* bytes, int32 numBytes) {
    if (numBytes < 1) {
        BView::KeyDown(bytes, numBytes);
        return;
    }
    // Arrow keys that run across the layout are swallowed rather than passed on to BView.
    const bool column = fLayout == B_ITEMS_IN_COLUMN;
    switch (uint8(bytes[0])) {
        case B_ESCAPE:
            _End(nullptr);
            return;
        case B_UP_ARROW:
            if (column) _Step(-1);
            return;
        case B_DOWN_ARROW:
            if (column) _Step(1);
            return;
        case B_LEFT_ARROW:
            if (!column) _Step(-1);
            return;
        case B_RIGHT_ARROW:
            if (!column) _Step(1);
            return;
        case B_ENTER:
        case B_SPACE:
            // Without a highlight fSelected is -1, so the key does nothing and the round goes on.
            if (_IsSelectable(fSelected)) _Choose(ItemAt(fSelected));
            return;
        default:
            BView::KeyDown(bytes, numBytes);
            return;
    }
}
