#include "serial/library_loader.h"

#include <windows.h>

#include <string>

namespace serial {

namespace {

class Win32Loader final : public LibraryLoader {
  public:
    void* Open(const std::filesystem::path& path) override {
        // No "cannot find the file" box from the system: a missing library is ours to report.
        const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        HMODULE library = LoadLibraryW(path.c_str());
        SetErrorMode(previous);
        return library;
    }
    void* Symbol(void* library, const char* name) override {
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
    }
};

} // namespace

LibraryLoader& SystemLibraryLoader() {
    static Win32Loader loader;
    return loader;
}

// Wide from the system's answer on: a folder named in characters outside the ANSI code page
// is still found, whatever code page the A functions use.
std::filesystem::path ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return L".";
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::filesystem::path(L".") : folder;
}

} // namespace serial
