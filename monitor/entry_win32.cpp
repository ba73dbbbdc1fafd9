// The arguments as Windows has them, UTF-16, so file names in any script arrive whole.
#include "frame/utf8.h"
#include "monitor/run.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(frame::Utf8FromUtf16(reinterpret_cast<const char16_t*>(argv[i])));
    }
    return monitor::Main(args);
}
