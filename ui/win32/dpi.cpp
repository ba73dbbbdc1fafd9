#include "ui/win32/dpi.h"

namespace ui::win32 {

namespace {

// A function of user32 that older Windows lack, or nullptr there.
template <typename Function> Function UserFunction(const char* name) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

using SetProcessDpiAwarenessContextFunction = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

} // namespace

void DeclareDpiAwareness() {
    static const auto set_context =
        UserFunction<SetProcessDpiAwarenessContextFunction>("SetProcessDpiAwarenessContext");
    // Refused when the manifest has set it already, which is as good.
    if (set_context == nullptr || (!set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) &&
                                   GetLastError() != ERROR_ACCESS_DENIED)) {
        SetProcessDPIAware();
    }
}

UINT DpiOf(HWND w) {
    static const auto for_window = UserFunction<GetDpiForWindowFunction>("GetDpiForWindow");
    if (for_window != nullptr && w != nullptr) {
        if (const UINT dpi = for_window(w); dpi != 0) {
            return dpi;
        }
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefinitionDpi;
}

} // namespace ui::win32
