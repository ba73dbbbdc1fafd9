/*
 * Backs the loader seam with dlopen and dlsym, and finds the program folder from /proc/self/exe.
 */
#include "serial/library_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace serial {

namespace {

class DlLoader final : public LibraryLoader {
  public:
    void* Open(const std::filesystem::path& path) override {
        // RTLD_NOW resolves all of the library's symbols at load, so unresolved dependencies fail
        // here rather than at a later call.
        return dlopen(path.c_str(), RTLD_NOW);
    }
    void* Symbol(void* library, const char* name) override { return dlsym(library, name); }
};

} // namespace

LibraryLoader& SystemLibraryLoader() {
    static DlLoader loader;
    return loader;
}

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the folder falls back to the current directory, or an empty
    // path if that also fails.
    if (ec) {
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

} // namespace serial
