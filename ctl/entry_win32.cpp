// The arguments as Windows has them, UTF-16, so file names in any script arrive whole. The
// system's timer runs at 1 ms while relay-ctl runs, so that reading the line every millisecond
// does not wait out Windows' default 15.6 ms tick.
#include "ctl/run.h"
#include "frame/utf8.h"

#include <windows.h>

#include <timeapi.h>

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(frame::Utf8FromUtf16(reinterpret_cast<const char16_t*>(argv[i])));
    }
    timeBeginPeriod(1);
    const int status = ctl::Main(args);
    timeEndPeriod(1);
    return status;
}
