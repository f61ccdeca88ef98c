// LogoView: the program's logo in the launcher window, with a roaming, pulsing lens.
//
// While animating, every frame moves a 60-pixel square lens across the view, bouncing off its
// edges, and draws the part of the picture under it enlarged by a factor that swells and
// shrinks with the sine of the frame number. Frames are blended over the previous ones (the view
// colour is B_TRANSPARENT_COLOR, so the window never clears the view between them) and the lens
// leaves a soft trail. While still, a redraw shows the plain picture.
//
// The front window starts the animation when it becomes active and stops it when it becomes
// inactive, hides or closes. Everything runs on the window's thread; the timer's ticks arrive
// through its queue.
#pragma once

#include <memory>

#include "kit/app/message_runner.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/view.h"
#include "kit/storage/path.h"

// One animation frame's lens, worked out before anything is drawn.
struct LogoLensFrame {
    BRect lens;    // where the enlarged part goes: the lens after this frame's move
    BRect source;  // the picture's pixels shown in it: the lens shrunk by 10 |sin| on each side
    float dx;      // the step for the next frame
    float dy;
};

// Frame `frame` of the lens that stood at `lens` with the step (dx, dy), in a view of `bounds`.
// The lens moves by the step; |sin(frame degrees)|, taken with the constant 3.14159, sets the
// speed (between 1 and 5 pixels a frame) that an edge the lens crossed sends it back with, and
// the shrinking of the source. Right and bottom edges are checked before left and top ones, so a
// lens larger than the view drifts right and down.
LogoLensFrame logo_lens_frame(BRect bounds, BRect lens, float dx, float dy, int32 frame);

class LogoView : public BView {
public:
    // `folder` is the application folder; the picture is its "icons/spyglint8.png". A missing
    // or unreadable picture leaves the view without one: it still animates, filling itself with
    // its view colour, and prefers its current size.
    LogoView(BPath folder, BRect frame);
    ~LogoView() override;

    // MSG_REDRAW_LOGO (the timer's tick) redraws the whole view.
    void MessageReceived(BMessage* message) override;
    // Makes the view transparent for the window, stops any animation and takes the picture's size.
    void AttachedToWindow() override;
    // A still picture, or one animation frame (see logo_lens_frame), whatever `updateRect` says.
    void Draw(BRect updateRect) override;
    // The picture's width and height (right - left, bottom - top); without one, the bounds'.
    void GetPreferredSize(float* width, float* height) override;

    // Starts ticking `framesPerSecond` times a second (at least 1; 0 counts as 1). The first
    // frame clears the view. Nothing happens while the view already animates: the frame count
    // goes on. Needs the view attached, for the timer to reach it.
    void StartAnimation(uint32 framesPerSecond);
    // Ends the ticks and resets the frame count; the picture stays as it was drawn. The lens
    // keeps its place and step for the next start.
    void StopAnimation();

    bool IsAnimating() const { return fTimer != nullptr; }
    // Frames drawn since the animation last started or stopped (still redraws count as well).
    int32 FrameCount() const { return fFrameCount; }
    BRect LensRect() const { return fLens; }
    BPoint LensStep() const { return BPoint(fLensDx, fLensDy); }

private:
    void _drawStill();
    void _drawFrame();
    // Fills `rect` with the view colour in copy mode; the drawing mode is kept, the high colour
    // becomes the view colour.
    void _fillWithViewColor(BRect rect);

    std::unique_ptr<BBitmap> fLogo;  // null without a readable picture
    float fLensDx = 1.0f;
    float fLensDy = 1.0f;
    BRect fLens = BRect(0.0f, 0.0f, 60.0f, 60.0f);
    int32 fFrameCount = 0;
    std::unique_ptr<BMessageRunner> fTimer;  // present exactly while animating
};
