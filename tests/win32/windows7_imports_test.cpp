// Every function the programs and the serial library import exists on Windows 7 SP1. A program
// that imports a newer one does not start there at all (the loader names the missing entry
// point); Wine has them all, so only a reading of the import tables notices. Newer functions
// are looked up with GetProcAddress instead (ui/win32/dpi.cpp).

#include "serial/library_loader.h"
#include "tests/win32/pe_imports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace win32_test {

// Shows an import as "library!function", so a failed Contains or ElementsAre below names it, for
// instance "user32.dll!GetDpiForWindow", instead of printing the object's bytes.
std::ostream& operator<<(std::ostream& out, const Import& import) {
    return out << import.library << "!" << import.function;
}

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the programs may import, by library: each function checked to be exported by Windows 7
// SP1's own DLL. A new import must be checked the same way before it joins the list.
const std::map<std::string, std::string>& Windows7Exports() {
    // Names separated by spaces.
    static const std::map<std::string, std::string> exports{
        {"advapi32.dll", "RegCloseKey RegEnumValueA RegOpenKeyA RegQueryValueExW"},
        {"bcrypt.dll",
         "BCryptCloseAlgorithmProvider BCryptCreateHash BCryptDestroyHash BCryptFinishHash "
         "BCryptHashData BCryptOpenAlgorithmProvider"},
        {"comctl32.dll",
         "DefSubclassProc InitCommonControlsEx RemoveWindowSubclass SetWindowSubclass"},
        {"gdi32.dll",
         "BitBlt CreateCompatibleDC CreateDIBSection CreateFontIndirectW DeleteDC "
         "DeleteObject ExcludeClipRect ExtTextOutW GetDeviceCaps GetObjectW GetStockObject "
         "GetTextExtentPoint32W GetTextMetricsW IntersectClipRect LineTo MoveToEx RestoreDC "
         "SaveDC SelectObject SetBkColor SetBkMode SetDCPenColor SetTextColor"},
        {"imm32.dll",
         "ImmGetCompositionStringW ImmGetContext ImmReleaseContext ImmSetCandidateWindow "
         "ImmSetCompositionWindow"},
        {"kernel32.dll",
         "AddVectoredExceptionHandler __C_specific_handler ClearCommError CloseHandle "
         "CreateEventA CreateEventW CreateFileW CreateHardLinkW CreateSemaphoreA "
         "DeleteCriticalSection DeleteFileW DuplicateHandle EnterCriticalSection "
         "FileTimeToSystemTime FindFirstVolumeW FindNextVolumeW FindVolumeClose FormatMessageA "
         "FreeLibrary GetCommState GetConsoleMode GetConsoleScreenBufferInfo GetCurrentProcess "
         "GetCurrentProcessId GetCurrentThread GetCurrentThreadId GetDiskFreeSpaceExW "
         "GetFileAttributesW GetFileInformationByHandle GetFileSizeEx GetFileType "
         "GetFullPathNameW GetHandleInformation GetLastError GetModuleFileNameW "
         "GetModuleHandleA GetModuleHandleW GetProcAddress GetProcessAffinityMask "
         "GetProcessTimes GetStartupInfoW GetStdHandle GetSystemTimeAdjustment "
         "GetSystemTimeAsFileTime GetTempPathW GetThreadContext GetThreadPriority "
         "GetThreadTimes GetTickCount64 GetVolumeInformationW GlobalAlloc GlobalLock GlobalSize "
         "GlobalUnlock InitializeCriticalSection IsDBCSLeadByteEx IsDebuggerPresent "
         "LeaveCriticalSection LoadLibraryA LoadLibraryW LocalFree MoveFileExW MulDiv "
         "MultiByteToWideChar OpenProcess OutputDebugStringA QueryPerformanceCounter "
         "QueryPerformanceFrequency RaiseException ReadFile ReleaseSemaphore RemoveDirectoryW "
         "RemoveVectoredExceptionHandler ResetEvent ResumeThread RtlCaptureContext "
         "RtlLookupFunctionEntry RtlUnwindEx RtlVirtualUnwind SetCommState SetCommTimeouts "
         "SetConsoleCtrlHandler SetEndOfFile SetErrorMode SetEvent SetFilePointer SetLastError "
         "SetProcessAffinityMask SetSystemTime SetThreadContext SetThreadPriority "
         "SetUnhandledExceptionFilter Sleep SuspendThread SystemTimeToFileTime "
         "SystemTimeToTzSpecificLocalTime TlsAlloc TlsGetValue TlsSetValue "
         "TryEnterCriticalSection VirtualProtect VirtualQuery WaitForMultipleObjects "
         "WaitForSingleObject WideCharToMultiByte WriteConsoleW WriteFile"},
        {"msvcrt.dll",
         "abort _amsg_exit atoi _beginthreadex calloc _cexit _close _commode _endthreadex "
         "_errno exit fclose _fdopen fflush fgetpos _filelengthi64 _fileno _findclose _fmode "
         "fopen fprintf fputc fputs fputwc fread free fsetpos _fstat64 fwprintf fwrite "
         "_get_osfhandle getc getenv getwc _initterm _iob __iob_func islower isspace isupper "
         "iswctype isxdigit ___lc_codepage_func localeconv _lock longjmp _lseeki64 malloc "
         "__mb_cur_max ___mb_cur_max_func memchr memcmp memcpy memmove memset _onexit "
         "__p__commode __p__fmode __p__wcmdln printf putc putwc _read realloc __set_app_type "
         "_setjmp _setjmp3 setlocale __setusermatherr setvbuf signal strchr strcmp strcoll "
         "_strdup strerror strftime strlen strncmp strtol strtoul strxfrm _telli64 tolower "
         "towlower towupper _ultoa ungetc ungetwc _unlock vfprintf _wchdir _wchmod _wcmdln "
         "wcscat wcscmp wcscoll "
         "wcscpy wcsftime wcslen wcsxfrm _wfindfirst _wfindfirst64 _wfindnext _wfindnext64 "
         "_wfopen _wfullpath _wgetcwd __wgetmainargs __winitenv _wmkdir _wopen _write _wstat64 "
         "_wutime _wutime64"},
        {"oleacc.dll", "CreateStdAccessibleObject LresultFromObject"},
        {"oleaut32.dll", "SysAllocString"},
        {"setupapi.dll", "SetupDiDestroyDeviceInfoList SetupDiEnumDeviceInfo SetupDiGetClassDevsW "
                         "SetupDiGetDeviceRegistryPropertyW SetupDiOpenDevRegKey"},
        {"user32.dll",
         "AppendMenuW BeginPaint ClientToScreen CloseClipboard CreateCaret CreatePopupMenu "
         "CreateWindowExW DefWindowProcW DestroyCaret DestroyMenu DestroyWindow "
         "DispatchMessageW EmptyClipboard EndPaint EqualRect FillRect GetCapture GetClassNameW "
         "GetClientRect GetClipboardData GetClipboardOwner GetComboBoxInfo GetCursorPos "
         "GetDC GetDoubleClickTime GetFocus GetKeyState GetMessageTime GetMessageW "
         "GetNextDlgTabItem GetScrollBarInfo GetScrollInfo GetSysColor GetSysColorBrush "
         "GetSystemMetrics "
         "GetWindowDC GetWindowLongPtrW GetWindowLongW GetWindowRect GetWindowTextLengthW "
         "GetWindowTextW HideCaret InvalidateRect IsClipboardFormatAvailable "
         "IsDialogMessageW IsWindow IsWindowVisible KillTimer LoadCursorW LoadIconW "
         "MessageBoxW OffsetRect OpenClipboard PeekMessageW PostMessageW PostQuitMessage "
         "RedrawWindow RegisterClassExW ReleaseCapture ReleaseDC ScreenToClient "
         "ScrollWindowEx SendMessageW SetCapture SetCaretPos SetClipboardData SetFocus "
         "SetProcessDPIAware SetScrollInfo SetTimer SetWindowLongPtrW SetWindowLongW "
         "SetWindowPos SetWindowTextW ShowCaret ShowWindow SystemParametersInfoW "
         "TrackPopupMenu TranslateMessage UpdateWindow"},
        {"uxtheme.dll", "CloseThemeData DrawThemeBackground IsAppThemed OpenThemeData"},
        {"winmm.dll", "timeBeginPeriod timeEndPeriod"},
    };
    // Built on the first call and kept for the process: NotOnWindows7 calls this twice for each
    // import, and every call returns the same map.
    return exports;
}

// Returns the imports, in the order given, that the list does not allow: those whose library is
// not a key of the map, and those whose function is not among that library's names. Names are
// compared exactly as written, case included, so "KERNEL32.dll" is not found under "kernel32.dll".
// An import that appears twice is returned twice, and an empty table gives an empty result.
std::vector<Import> NotOnWindows7(const std::vector<Import>& imports) {
    std::vector<Import> newer;
    for (const Import& import : imports) {
        const auto library = Windows7Exports().find(import.library);
        // The list and the function name each get a space on both sides, so only whole names
        // match: " CreateEvent " is not found in " CreateEventA CreateEventW ". The outer spaces
        // also let the first and last name of a list match.
        if (library == Windows7Exports().end() ||
            (" " + library->second + " ").find(" " + import.function + " ") == std::string::npos) {
            newer.push_back(import);
        }
    }
    return newer;
}

// Each file is read from the program folder and must hold its known import. It must also import
// nothing outside the list; a failure inside the loop carries the file's name.
TEST(Windows7Imports, TheProgramsAndTheSerialLibraryImportNothingNewer) {
    // With one import each is known to have, so that a misread table cannot pass as empty.
    const struct {
        const char* file;
        // Matched by Contains through Import's ==, so its library and function must be spelled
        // exactly as the file's table spells them.
        Import known;
    } files[] = {
        {"relay-console.exe", {"kernel32.dll", "LoadLibraryW"}},
        {"relay-bus-monitor.exe", {"kernel32.dll", "LoadLibraryW"}},
        {"relay-ctl.exe", {"winmm.dll", "timeBeginPeriod"}},
        {"DLL/PCOMM.DLL", {"kernel32.dll", "CreateFileW"}},
    };
    for (const auto& f : files) {
        // Every failure reported during this iteration carries the file's name, since all the
        // files go through the same expectations.
        SCOPED_TRACE(f.file);
        // Paths such as "DLL/PCOMM.DLL" are relative to the program folder. The result tests false
        // when no import table could be read.
        const auto imports = ReadImports(serial::ProgramFolder() / f.file);
        // ASSERT_TRUE returns from the whole test on failure, so the files after an unreadable one
        // go unchecked in that run. The two checks below dereference imports and need it to hold a
        // table.
        ASSERT_TRUE(imports) << "not a PE file";
        // EXPECT rather than ASSERT, so a file that lacks its known import still has its newer
        // imports reported.
        EXPECT_THAT(*imports, Contains(f.known));
        // On failure gmock prints the unlisted imports through the operator<< above, then this
        // message.
        EXPECT_THAT(NotOnWindows7(*imports), IsEmpty())
            << "look these up with GetProcAddress, or list them once checked on Windows 7";
    }
}

// Runs NotOnWindows7 on a fixture DLL that imports GetDpiForWindow directly, to show that the
// check names such an import instead of letting it pass. ElementsAre demands exactly that one
// entry. Every other import of the fixture must therefore be on the list, and a second report of
// the same import would also fail.
TEST(Windows7Imports, ADirectImportOfANewerFunctionIsNamed) {
    const auto imports = ReadImports(serial::ProgramFolder() / "newer-import-fixture.dll");
    ASSERT_TRUE(imports);
    EXPECT_THAT(NotOnWindows7(*imports), ElementsAre(Import{"user32.dll", "GetDpiForWindow"}));
}

} // namespace
} // namespace win32_test
