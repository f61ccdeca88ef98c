// BView: a rectangle of a window that draws itself and answers input, in a tree of views.
//
// A view's frame is in its parent's coordinates (the window's, for a top view); its bounds are
// its own coordinates, (0, 0) at its top-left. Views are created detached and handed to a parent
// with AddChild; from then on the parent owns them and deletes them with itself, and a window
// deletes its whole tree when it quits. A detached view is owned by whoever made it.
//
// Threads: once attached, a view belongs to its window's thread. Its hooks run there, and any
// other thread must hold the window's lock to touch it.
//
// Drawing: Invalidate marks an area; when the window's queue is drained the window calls Draw
// for every view meeting the marked area, after filling it with the view colour (unless that is
// B_TRANSPARENT_COLOR), with the clipping limited to the view, its parents, the marked area and
// ConstrainClippingRegion. Drawing calls made outside Draw go straight to the window's back
// buffer, clipped to the view, and reach the screen with the next update.
#pragma once

#include <memory>
#include <vector>

#include "kit/app/handler.h"
#include "kit/graphics/font.h"
#include "kit/graphics/graphics_defs.h"
#include "kit/graphics/region.h"
#include "kit/interface/interface_defs.h"
#include "kit/support/rect.h"
#include "kit/support/rgb_color.h"

class BBitmap;
class BMessage;
class BWindow;
namespace kit {
class Painter;
}

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    // Restores what Archive wrote: "_frame", "_name" (via BHandler), "_resize_mode",
    // "_flags", "_view_color".
    explicit BView(BMessage* archive);
    ~BView() override;

    static BArchivable* Instantiate(BMessage* archive);
    status_t Archive(BMessage* archive, bool deep = true) const override;

    // --- Hooks (on the window's thread).

    // After the view (and before its children) joined a window.
    virtual void AttachedToWindow();
    // After the view and all its children joined a window, children first.
    virtual void AllAttached();
    // Before the view (after its children) leaves a window.
    virtual void DetachedFromWindow();
    // Before the view and all its children leave a window, children first.
    virtual void AllDetached();
    // Draws `updateRect` (view coordinates) of the view.
    virtual void Draw(BRect updateRect);
    // Called after the children drew, for views with B_DRAW_ON_CHILDREN.
    virtual void DrawAfterChildren(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    // `transit` is B_ENTERED_VIEW, B_INSIDE_VIEW, B_EXITED_VIEW or B_OUTSIDE_VIEW; `dragMessage`
    // is always null in this kit.
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void KeyUp(const char* bytes, int32 numBytes);
    // With B_FRAME_EVENTS: the frame's top-left moved (parent coordinates) / its size changed.
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void WindowActivated(bool active);
    void MessageReceived(BMessage* message) override;

    // --- Tree.

    BWindow* Window() const { return fWindow; }
    // Null for a window's top views and for detached views.
    BView* Parent() const;
    // Adds `child` (owned from now on) before `before`, or last. A child that already has a
    // parent is refused.
    void AddChild(BView* child, BView* before = nullptr);
    // Detaches `child` without deleting it; false when it is not a child of this view.
    bool RemoveChild(BView* child);
    bool RemoveSelf();
    int32 CountChildren() const { return int32(fChildren.size()); }
    BView* ChildAt(int32 index) const;
    BView* NextSibling() const;
    BView* PreviousSibling() const;
    // This view or a descendant by name, depth first.
    BView* FindView(const char* name) const;

    // --- Geometry.

    BRect Frame() const { return fFrame; }
    BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy) { MoveTo(fFrame.left + dx, fFrame.top + dy); }
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh) { ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh); }
    // Default: the current bounds' width and height.
    virtual void GetPreferredSize(float* width, float* height);
    virtual void ResizeToPreferred();

    void SetResizingMode(uint32 mode) { fResizingMode = mode; }
    uint32 ResizingMode() const { return fResizingMode; }
    uint32 Flags() const { return fFlags; }
    void SetFlags(uint32 flags);

    BPoint ConvertToParent(BPoint point) const;
    BRect ConvertToParent(BRect rect) const;
    BPoint ConvertFromParent(BPoint point) const;
    BRect ConvertFromParent(BRect rect) const;
    // Through the window's frame when attached; to the window's coordinates otherwise.
    BPoint ConvertToScreen(BPoint point) const;
    BRect ConvertToScreen(BRect rect) const;
    BPoint ConvertFromScreen(BPoint point) const;
    BRect ConvertFromScreen(BRect rect) const;

    // Counted as for windows: Hide twice needs Show twice. A hidden view and its children are
    // neither drawn nor hit by the pointer.
    virtual void Hide();
    virtual void Show();
    // Hidden itself, or inside a hidden parent or window.
    bool IsHidden() const;

    // --- Input.

    // Makes this view the window's focus view (or gives the focus up).
    virtual void MakeFocus(bool focus = true);
    bool IsFocus() const;
    // B_POINTER_EVENTS: every pointer event wherever the pointer is; B_KEYBOARD_EVENTS: every key
    // the window gets. Options: B_NO_POINTER_HISTORY keeps only the latest pending pointer move.
    status_t SetEventMask(uint32 mask, uint32 options = 0);
    uint32 EventMask() const { return fEventMask; }
    uint32 EventOptions() const { return fEventOptions; }
    // As SetEventMask, until the next mouse up (for tracking a press).
    status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
    // The pointer in view coordinates and the buttons down now, from the display.
    void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

    // --- Drawing state.

    void Invalidate();
    void Invalidate(BRect rect);
    void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        SetViewColor(make_color(r, g, b, a));
    }
    rgb_color ViewColor() const { return fViewColor; }
    void SetHighColor(rgb_color color) { fHighColor = color; }
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        fHighColor = make_color(r, g, b, a);
    }
    rgb_color HighColor() const { return fHighColor; }
    void SetLowColor(rgb_color color) { fLowColor = color; }
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        fLowColor = make_color(r, g, b, a);
    }
    rgb_color LowColor() const { return fLowColor; }
    void SetDrawingMode(drawing_mode mode) { fDrawingMode = mode; }
    drawing_mode DrawingMode() const { return fDrawingMode; }
    void SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc);
    void GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const;
    void SetPenSize(float size) { fPenSize = size; }
    float PenSize() const { return fPenSize; }
    void MovePenTo(BPoint where) { fPenLocation = where; }
    void MovePenTo(float x, float y) { fPenLocation = BPoint(x, y); }
    void MovePenBy(float dx, float dy) { fPenLocation += BPoint(dx, dy); }
    BPoint PenLocation() const { return fPenLocation; }
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void GetFont(BFont* font) const;
    void SetFontSize(float size);
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    void GetFontHeight(font_height* height) const;
    // Further limits drawing to `region` (view coordinates); null removes the limit.
    void ConstrainClippingRegion(BRegion* region);
    // The pixels drawing may touch now (view coordinates).
    void GetClippingRegion(BRegion* region) const;

    // --- Drawing (view coordinates).

    void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
    void InvertRect(BRect rect);
    void StrokeLine(BPoint start, BPoint end, pattern p = B_SOLID_HIGH);
    // From the pen to `end`; the pen moves to `end`.
    void StrokeLine(BPoint end, pattern p = B_SOLID_HIGH);
    void StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
    void FillRoundRect(BRect rect, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
    void StrokeEllipse(BRect rect, pattern p = B_SOLID_HIGH);
    void FillEllipse(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern p = B_SOLID_HIGH);
    void FillTriangle(BPoint a, BPoint b, BPoint c, pattern p = B_SOLID_HIGH);
    void FillRegion(BRegion* region, pattern p = B_SOLID_HIGH);
    // The whole bitmap unscaled at the pen, or at `where`.
    void DrawBitmap(const BBitmap* bitmap);
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    // The whole bitmap, or its `source` rectangle, scaled into `destination`.
    void DrawBitmap(const BBitmap* bitmap, BRect destination);
    void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
    // Text with its baseline at the pen, or at `where`; the pen moves to the text's end.
    void DrawString(const char* string);
    void DrawString(const char* string, BPoint where);
    void DrawString(const char* string, int32 length, BPoint where);
    // Drawing is immediate in this kit; Flush and Sync hand what was drawn outside Draw to the
    // display at once.
    void Flush();
    void Sync();

private:
    friend class BWindow;

    // Tree (view.cpp).
    void _Attach(BWindow* window);
    void _Detach();
    void _Unattach();
    void _CallAllAttached();
    void _CallDetached();
    void _CallAllDetached();
    void _ParentResized(float dw, float dh);
    BPoint _OffsetInWindow() const;
    BRect _VisibleInWindow() const;
    BView* _ViewAt(BPoint windowPoint);
    bool _WantsPointer() const;

    // Drawing (view_drawing.cpp).
    BRegion _ClippingInWindow() const;
    kit::Painter* _PreparePainter();
    void _Drew();
    template <typename Call>
    void _Paint(Call call);

    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    BView* fParent = nullptr;
    BWindow* fWindow = nullptr;
    std::vector<BView*> fChildren;  // owned
    int32 fHideLevel = 0;

    rgb_color fViewColor = {255, 255, 255, 255};
    rgb_color fHighColor = {0, 0, 0, 255};
    rgb_color fLowColor = {255, 255, 255, 255};
    drawing_mode fDrawingMode = B_OP_COPY;
    source_alpha fSourceAlpha = B_PIXEL_ALPHA;
    alpha_function fAlphaFunction = B_ALPHA_OVERLAY;
    float fPenSize = 1.0f;
    BPoint fPenLocation;
    BFont fFont;
    std::unique_ptr<BRegion> fUserClipping;  // view coordinates

    uint32 fEventMask = 0;
    uint32 fEventOptions = 0;
    uint32 fMouseEventMask = 0;  // until the next mouse up
    uint32 fMouseEventOptions = 0;
    bool fPointerInside = false;
};
