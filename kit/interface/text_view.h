// BTextView: a view that shows a run of text on a document background.
//
// This kit's text view only shows its text: it draws one line, clipped at the view's right edge,
// and offers no editing, selection or scrolling. MakeEditable and MakeSelectable are recorded
// for callers that set them, and change nothing.
#pragma once

#include "kit/interface/view.h"
#include "kit/support/string.h"

class BTextView : public BView {
public:
    // `textRect` is where the text goes, in the view's coordinates; only its left-top inset is
    // used (the text is drawn one line, vertically centred).
    BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
    ~BTextView() override;

    void Draw(BRect updateRect) override;
    void FrameResized(float newWidth, float newHeight) override;
    // The text's width and one line's height, with the insets.
    void GetPreferredSize(float* width, float* height) override;

    void SetText(const char* text);
    // Never null.
    const char* Text() const { return fText.String(); }
    int32 TextLength() const { return fText.Length(); }

    void SetTextRect(BRect rect) {
        fTextRect = rect;
        Invalidate();
    }
    BRect TextRect() const { return fTextRect; }

    void MakeEditable(bool editable = true) { fEditable = editable; }
    bool IsEditable() const { return fEditable; }
    void MakeSelectable(bool selectable = true) { fSelectable = selectable; }
    bool IsSelectable() const { return fSelectable; }

    // The text's colour; greyed text is drawn for a disabled owner.
    void SetTextColor(rgb_color color) {
        fTextColor = color;
        Invalidate();
    }
    rgb_color TextColor() const { return fTextColor; }

private:
    BString fText;
    BRect fTextRect;
    rgb_color fTextColor;
    bool fEditable = false;
    bool fSelectable = false;
};
