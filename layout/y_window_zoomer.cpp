/*
 * Turns a zoom request into a resize of the layout view; a null view still swallows the message.
 */
#include "layout/y_window_zoomer.h"

#include "kit/app/app_defs.h"
#include "layout/y_layout_view.h"

YWindowZoomer::YWindowZoomer(YLayoutView* view)
    : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE, B_ZOOM), fView(view) {}

YWindowZoomer::~YWindowZoomer() = default;

filter_result YWindowZoomer::Filter(BMessage*, BHandler**) {
    if (fView) fView->ResizeToPreferred();
    return B_SKIP_MESSAGE;
}
