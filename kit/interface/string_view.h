// BStringView: a line of text that is only shown.
//
// The text is drawn in the view's font and high colour, vertically centred, placed across the
// width by the alignment. Its preferred size is the text's width and the font's line height.
// It takes its parent's view colour when attached, unless a colour was set before.
#pragma once

#include "kit/interface/interface_defs.h"
#include "kit/interface/view.h"
#include "kit/support/string.h"

class BStringView : public BView {
public:
    // `text` may be null.
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void GetPreferredSize(float* width, float* height) override;

    void SetText(const char* text);
    // Never null.
    const char* Text() const { return fText.String(); }

    void SetAlignment(alignment flag);
    alignment Alignment() const { return fAlignment; }

private:
    BString fText;
    alignment fAlignment = B_ALIGN_LEFT;
};
