#include "app/logoview.h"

#include <algorithm>
#include <cmath>

#include "common/spyglint_messages.h"
#include "kit/app/message.h"
#include "kit/app/messenger.h"
#include "kit/support/string.h"
#include "kit/translation/translation_utils.h"

LogoLensFrame logo_lens_frame(BRect bounds, BRect lens, float dx, float dy, int32 frame) {
    LogoLensFrame next;
    next.lens = lens.OffsetByCopy(dx, dy);
    next.dx = dx;
    next.dy = dy;

    // The pulse is worked in double and kept as a float, with 3.14159 rather than the full pi,
    // so that frames land on exactly the same sizes on every machine.
    const float pulse = std::fabs(float(std::sin(frame * 3.14159 / 180.0)));
    const float speed = 5 * pulse;
    const float bounce = std::max(speed, 1.0f);

    // Strict comparisons: a lens edge lying on the view's edge does not bounce yet.
    if (bounds.right < next.lens.right) next.dx = -bounce;
    if (bounds.bottom < next.lens.bottom) next.dy = -bounce;
    if (next.lens.left < 0) next.dx = bounce;
    if (next.lens.top < 0) next.dy = bounce;

    const float shrink = 10 * pulse;
    next.source = BRect(next.lens.left + shrink, next.lens.top + shrink, next.lens.right - shrink,
                        next.lens.bottom - shrink);
    return next;
}

LogoView::LogoView(BPath folder, BRect frame)
    : BView(frame, "logoview", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW) {
    BString picture(folder.Path() ? folder.Path() : "");
    picture << "/icons/spyglint8.png";
    fLogo.reset(BTranslationUtils::GetBitmapFile(picture.String()));
    StopAnimation();
}

LogoView::~LogoView() = default;

void LogoView::StartAnimation(uint32 framesPerSecond) {
    if (fTimer) return;
    fFrameCount = 0;
    SetDrawingMode(B_OP_BLEND);
    const BMessage tick(MSG_REDRAW_LOGO);
    const bigtime_t interval = 1000000 / std::max<uint32>(framesPerSecond, 1);
    fTimer = std::make_unique<BMessageRunner>(BMessenger(this), &tick, interval, -1);
}

void LogoView::StopAnimation() {
    fTimer.reset();
    fFrameCount = 0;
}

void LogoView::MessageReceived(BMessage* message) {
    if (message->what == MSG_REDRAW_LOGO) {
        Invalidate();
        return;
    }
    BView::MessageReceived(message);
}

void LogoView::AttachedToWindow() {
    // Transparent for the window: it leaves the old pixels, so frames build on each other.
    SetViewColor(B_TRANSPARENT_COLOR);
    StopAnimation();
    ResizeToPreferred();
}

void LogoView::GetPreferredSize(float* width, float* height) {
    const BRect size = fLogo ? fLogo->Bounds() : Bounds();
    if (width) *width = size.Width();
    if (height) *height = size.Height();
}

void LogoView::Draw(BRect) {
    if (fTimer)
        _drawFrame();
    else
        _drawStill();
    fFrameCount++;
}

void LogoView::_drawStill() {
    SetDrawingMode(B_OP_COPY);
    if (fLogo) DrawBitmap(fLogo.get());
}

void LogoView::_drawFrame() {
    SetDrawingMode(B_OP_BLEND);
    const BRect bounds = Bounds();
    const LogoLensFrame frame = logo_lens_frame(bounds, fLens, fLensDx, fLensDy, fFrameCount);
    fLens = frame.lens;
    fLensDx = frame.dx;
    fLensDy = frame.dy;

    // A new start wipes the trail of the last run.
    if (fFrameCount == 0) _fillWithViewColor(bounds);
    if (!fLogo) return;

    DrawBitmap(fLogo.get());
    const BRect picture = fLogo->Bounds();
    if (picture.right < bounds.right)
        _fillWithViewColor(BRect(picture.right + 1, 0, bounds.right, bounds.bottom));
    if (picture.bottom < bounds.bottom)
        _fillWithViewColor(BRect(0, picture.bottom + 1, bounds.right, bounds.bottom));
    DrawBitmap(fLogo.get(), frame.source, frame.lens);
}

void LogoView::_fillWithViewColor(BRect rect) {
    const drawing_mode mode = DrawingMode();
    SetDrawingMode(B_OP_COPY);
    SetHighColor(ViewColor());
    FillRect(rect, B_SOLID_HIGH);
    SetDrawingMode(mode);
}
