// YWindowZoomer: the filter a topmost layout view puts on its window, so that the zoom button
// fits the window to its contents instead of zooming it.
#pragma once

#include "kit/app/message_filter.h"

class YLayoutView;

class YWindowZoomer : public BMessageFilter {
public:
    // Looks at B_ZOOM only, of any delivery and source. `view` is not owned: the view creates
    // the zoomer, and removes and deletes it before it leaves its window.
    explicit YWindowZoomer(YLayoutView* view);
    ~YWindowZoomer() override;

    // Resizes the view (and so its window) to its preferred size, and always swallows the
    // message, so that the window's own zoom never runs.
    filter_result Filter(BMessage* message, BHandler** target) override;

private:
    YLayoutView* fView;
};
