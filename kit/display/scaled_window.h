// ScaledWindow: a native window of a display that works in device pixels, seen by the kit in
// logical ones.
//
// A display on a scaled screen (Display::Scale) can make its windows as if the kit's pixels were
// the device's and wrap each in a ScaledWindow: every request is turned into device pixels on its
// way in (a frame of Width() w becomes (w + 1) * pixels - 1, a position p becomes p * pixels, the
// presented area the device pixels of its logical ones), and every event into logical ones on
// its way out (positions and frames rounded down to the logical pixel that holds them, sizes to
// the logical pixels they fill), pointer events keeping their device pixel as
// "kit:device_where". The kit's back buffer already holds device pixels, so the inner window
// presents it as it is.
#pragma once

#include <memory>

#include "kit/display/display.h"

namespace kit {

class ScaledWindow final : public NativeWindow {
public:
    // Makes the inner window with `make`, handing it `params` in device pixels and a port of the
    // wrapper's own; null when `make` gives none.
    template <typename Make>
    static std::unique_ptr<NativeWindow> Create(const NativeWindowParams& params, DeviceScale scale,
                                                Make make) {
        auto window = std::unique_ptr<ScaledWindow>(new ScaledWindow(params.port, scale));
        NativeWindowParams device = params;
        device.frame = window->_ToDevice(params.frame);
        device.port = window->fInnerPort;
        window->fInner = make(device);
        if (!window->fInner) return nullptr;
        return window;
    }
    ~ScaledWindow() override;

    // Converts an event of the inner window (device pixels) into the kit's (logical). Public
    // for tests; owned in, owned out.
    static BMessage* ToLogical(BMessage* event, DeviceScale scale);

    void SetTitle(const char* title) override { fInner->SetTitle(title); }
    void SetAttributes(window_look look, window_feel feel, uint32 flags) override {
        fInner->SetAttributes(look, feel, flags);
    }
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) override;
    void MoveTo(BPoint leftTop) override;
    void ResizeTo(float width, float height) override;
    void Show() override { fInner->Show(); }
    void Hide() override { fInner->Hide(); }
    void Activate(bool active) override { fInner->Activate(active); }
    void Minimize(bool minimize) override { fInner->Minimize(minimize); }
    void Raise() override { fInner->Raise(); }
    void Present(const BBitmap& backBuffer, BRect area) override;
    void SetWantsPointerEverywhere(bool wants) override {
        fInner->SetWantsPointerEverywhere(wants);
    }
    bool SendFreshPointerSoon() override { return fInner->SendFreshPointerSoon(); }
    [[nodiscard]] status_t DockInTray(bool redockOnNewTray) override {
        return fInner->DockInTray(redockOnNewTray);
    }
    void UndockFromTray() override { fInner->UndockFromTray(); }

private:
    class Converter;

    ScaledWindow(std::shared_ptr<WindowEventPort> outer, DeviceScale scale);
    BRect _ToDevice(BRect frame) const;
    float _SizeToDevice(float size) const;

    const DeviceScale fScale;
    std::unique_ptr<Converter> fConverter;        // the inner port's receiver
    std::shared_ptr<WindowEventPort> fInnerPort;  // the inner window's events come here
    std::unique_ptr<NativeWindow> fInner;
};

}  // namespace kit
