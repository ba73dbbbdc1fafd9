// The console's start in its folder, from wherever this program was copied: the folder must
// become the current directory and the serial library beside it must load, whatever the folder
// is called and whatever the ANSI code page. Prints what it found:
//   code page <the ANSI code page the program runs with>
//   current directory: <yes|no>
//   serial library: <bound|the fatal message>
// Exit code 0 when both held. Built twice: with the console's manifest (UTF-8 as the code page
// of the A functions) and without one (the system's code page).

#include "platform/pcomm/sio.h"
#include "serial/pcomm_binding.h"
#include "ui/front.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain() {
    const std::filesystem::path folder = ui::EnterProgramFolder();

    std::wstring module(32768, L'\0');
    module.resize(GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size())));
    const std::wstring expected = std::filesystem::path(module).parent_path().native();
    std::wstring current(GetCurrentDirectoryW(0, nullptr), L'\0');
    current.resize(GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()));
    const bool entered = !expected.empty() && current == expected;

    std::string fatal;
    serial::PcommBinding pcomm(serial::SystemLibraryLoader(), serial::LibraryCandidates(folder),
                               [&fatal](const std::string& message) { fatal = message; });
    const int opened = pcomm.sio_open(250); // a port nobody has
    const bool bound = fatal.empty() && opened == SIO_ERR_NO_SUCH_PORT;

    std::printf("code page %u\n", GetACP());
    std::printf("current directory: %s\n", entered ? "yes" : "no");
    std::printf("serial library: %s\n", bound ? "bound" : fatal.c_str());
    return entered && bound ? 0 : 1;
}
