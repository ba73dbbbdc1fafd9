/*
 * Binds the seven serial library calls lazily through a LibraryLoader. Each public call asks
 * Resolve for its function. Resolve opens the first candidate file that loads, looks the symbol up
 * once and caches it. If the file or the symbol cannot be found, Resolve reports a fatal message
 * once and latches failed_. From then on every call returns kUnavailable without touching the
 * loader.
 */
#include "serial/pcomm_binding.h"

#include "frame/utf8.h"
#include "platform/pcomm/sio.h"

#include <utility>

namespace serial {

namespace {

// Indexed by the Function enum, so this order must match kOpen through kClose.
constexpr const char* kFunctionNames[] = {"sio_open",   "sio_ioctl", "sio_SetReadTimeouts",
                                          "sio_iqueue", "sio_read",  "sio_write",
                                          "sio_close"};

// A path as UTF-8 text for the message. Windows holds it in UTF-16, where a lone surrogate
// (which no text can carry) shows as U+FFFD.
std::string PathText(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& native = path.native();
    return frame::Utf8FromUtf16({reinterpret_cast<const char16_t*>(native.data()), native.size()});
#else
    return path.native();
#endif
}

std::string Join(const std::vector<std::filesystem::path>& paths) {
    std::string out;
    for (const auto& p : paths) {
        // Paths are separated by ", " with none before the first.
        out += (out.empty() ? "" : ", ") + PathText(p);
    }
    return out;
}

using Int1 = int(SIO_CALL*)(int);
using Int3 = int(SIO_CALL*)(int, int, int);
using Buffer = int(SIO_CALL*)(int, char*, int);

} // namespace

std::vector<std::filesystem::path> LibraryCandidates(const std::filesystem::path& program_folder) {
    // make_preferred turns the slash of kLibraryName into the platform separator. For program
    // folder /opt/app this gives /opt/app/DLL/PCOMM.DLL, then /DLL/PCOMM.DLL.
    const std::filesystem::path library = std::filesystem::path(kLibraryName).make_preferred();
    return {program_folder / library, std::filesystem::path("/").make_preferred() / library};
}

PcommBinding::PcommBinding(LibraryLoader& loader, std::vector<std::filesystem::path> candidates,
                           FatalReporter fatal)
    : loader_(loader), candidates_(std::move(candidates)), fatal_(std::move(fatal)) {}

void* PcommBinding::Resolve(Function f) {
    // After one failure nothing is retried, so fatal_ runs at most once.
    if (failed_) {
        return nullptr;
    }
    if (functions_[f] != nullptr) {
        return functions_[f];
    }
    // The file is opened at the first call only; the first candidate that loads wins and its path
    // is kept for messages.
    if (library_ == nullptr) {
        for (const auto& path : candidates_) {
            library_ = loader_.Open(path);
            if (library_ != nullptr) {
                library_path_ = path;
                break;
            }
        }
    }
    if (library_ != nullptr) {
        functions_[f] = loader_.Symbol(library_, kFunctionNames[f]);
    }
    if (functions_[f] == nullptr) {
        failed_ = true;
        // When the file loaded but the symbol is missing, the message names that file; when no
        // file loaded, it lists every candidate.
        const std::string tried = library_ != nullptr ? PathText(library_path_) : Join(candidates_);
        fatal_(std::string("Cannot load ") + kFunctionNames[f] + " from " + kLibraryName +
               " (tried " + tried + ")");
    }
    return functions_[f];
}

int PcommBinding::sio_open(int port) {
    auto fn = reinterpret_cast<Int1>(Resolve(kOpen));
    // A null function, whether from a missing file or a missing symbol, yields kUnavailable
    // instead of a call.
    return fn ? fn(port) : kUnavailable;
}

int PcommBinding::sio_ioctl(int port, int baud, int mode) {
    auto fn = reinterpret_cast<Int3>(Resolve(kIoctl));
    return fn ? fn(port, baud, mode) : kUnavailable;
}

int PcommBinding::sio_SetReadTimeouts(int port, int total_ms, int interval_ms) {
    auto fn = reinterpret_cast<Int3>(Resolve(kSetReadTimeouts));
    return fn ? fn(port, total_ms, interval_ms) : kUnavailable;
}

int PcommBinding::sio_iqueue(int port) {
    auto fn = reinterpret_cast<Int1>(Resolve(kIqueue));
    return fn ? fn(port) : kUnavailable;
}

int PcommBinding::sio_read(int port, char* buf, int len) {
    auto fn = reinterpret_cast<Buffer>(Resolve(kRead));
    return fn ? fn(port, buf, len) : kUnavailable;
}

int PcommBinding::sio_write(int port, char* buf, int len) {
    auto fn = reinterpret_cast<Buffer>(Resolve(kWrite));
    return fn ? fn(port, buf, len) : kUnavailable;
}

int PcommBinding::sio_close(int port) {
    auto fn = reinterpret_cast<Int1>(Resolve(kClose));
    return fn ? fn(port) : kUnavailable;
}

} // namespace serial
