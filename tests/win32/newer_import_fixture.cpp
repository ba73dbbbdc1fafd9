// A DLL that imports a function newer than Windows 7 directly, as the programs must not: the
// import check has to name it.

#include <windows.h>

extern "C" __declspec(dllimport) UINT WINAPI GetDpiForWindow(HWND w);

extern "C" __declspec(dllexport) UINT WindowDpi(HWND w) {
    return GetDpiForWindow(w);
}
