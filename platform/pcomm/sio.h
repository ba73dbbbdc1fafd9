// The serial port library the console drives its relay modules and wall switch through, and
// every code it speaks: baud codes, mode bits, error codes with their meanings. The console's
// binding and both stand-in libraries (termios, Win32) include this one header.
//
// Built as bin/DLL/PCOMM.DLL; the seven sio_* functions are all it exports. Ports are named by
// COM number, looked up in the port map (platform/portmap/portmap.h) on every sio_open, so links
// added to the links folder are seen without restarting the program. All functions may be
// called from any thread. They return 0 (or a byte count) on success, otherwise an error code.
#pragma once

#include <array>
#include <string_view>

#if defined(__GNUC__)
#define SIO_API __attribute__((visibility("default")))
#else
#define SIO_API
#endif

// The functions' calling convention: in 32-bit Windows the Windows API's own (__stdcall), as
// serial libraries for Windows commonly use, so that a vendor's 32-bit library fits our 32-bit
// console and ours fits theirs; elsewhere there is only one.
#if defined(_WIN32) && !defined(_WIN64)
#define SIO_CALL __stdcall
#else
#define SIO_CALL
#endif

enum {
    SIO_OK = 0,
    SIO_ERR_NOT_OPEN = -1,
    SIO_ERR_NO_SUCH_PORT = -2,
    SIO_ERR_BUSY = -3,
    SIO_ERR_PERMISSION = -4,
    SIO_ERR_BAD_PARAM = -5,
    SIO_ERR_IO = -6,
    SIO_ERR_RATE = -7
};

// Baud codes for sio_ioctl; sio::kBaudRates has the rate behind each.
enum {
    SIO_B50 = 0,
    SIO_B75 = 1,
    SIO_B110 = 2,
    SIO_B134 = 3,
    SIO_B150 = 4,
    SIO_B300 = 5,
    SIO_B600 = 6,
    SIO_B1200 = 7,
    SIO_B1800 = 8,
    SIO_B2400 = 9,
    SIO_B4800 = 10,
    SIO_B7200 = 11,
    SIO_B9600 = 12,
    SIO_B19200 = 13,
    SIO_B38400 = 14,
    SIO_B57600 = 15,
    SIO_B115200 = 16,
    SIO_B230400 = 17,
    SIO_B460800 = 18,
    SIO_B921600 = 19
};

// Mode bits for sio_ioctl: one data-bits value, one stop-bits value and one parity value, OR-ed.
enum {
    SIO_BIT5 = 0x00,
    SIO_BIT6 = 0x01,
    SIO_BIT7 = 0x02,
    SIO_BIT8 = 0x03,
    SIO_STOP1 = 0x00,
    SIO_STOP2 = 0x04,
    SIO_P_NONE = 0x00,
    SIO_P_ODD = 0x08,
    SIO_P_EVEN = 0x18,
    SIO_P_MARK = 0x28,
    SIO_P_SPACE = 0x38
};

namespace sio {

// Bits per second behind each baud code: kBaudRates[SIO_B9600] is 9600.
inline constexpr std::array<unsigned, 20> kBaudRates{
    50,   75,   110,  134,   150,   300,   600,    1200,   1800,   2400,
    4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// The fields of the mode bits; a mode with a bit outside them is refused.
inline constexpr int kDataBitsField = 0x03;
inline constexpr int kStopBitsField = 0x04;
inline constexpr int kParityField = 0x38;
inline constexpr int kKnownModeBits = kDataBitsField | kStopBitsField | kParityField;

// The line the console runs: 8 data bits, one stop bit, no parity.
inline constexpr int kMode8N1 = SIO_BIT8 | SIO_STOP1 | SIO_P_NONE;

struct ErrorCode {
    int code;
    std::string_view meaning; // what a program tells its user
    std::string_view detail;  // when it happens
    std::string_view remedy;  // what the user can do
};

inline constexpr std::array<ErrorCode, 7> kErrorCodes{{
    {SIO_ERR_NOT_OPEN, "the port is not open",
     "in this program: never opened, its open failed, closed, or a number of 0 or less",
     "open it first"},
    {SIO_ERR_NO_SUCH_PORT, "no such port",
     "no device for that COM number, adapter unplugged, dangling link",
     "check the cable and the port number"},
    {SIO_ERR_BUSY, "busy: another program has the port open", "or this one has",
     "close the other program"},
    {SIO_ERR_PERMISSION, "permission denied", "the system refused access to the device",
     "join the `dialout` group (above)"},
    {SIO_ERR_BAD_PARAM, "bad parameter",
     "unknown baud code or mode bits, a null buffer or a negative length", "a fault in the caller"},
    {SIO_ERR_IO, "the device or the system failed",
     "any other failure: the port cannot be configured, the device went away mid-session",
     "close the port and open it again"},
    {SIO_ERR_RATE, "the device cannot run at that rate",
     "after setting it, the rate its driver applied, read back, is more than 2% away: a 16550 "
     "UART keeps its old rate for 230400 and up while reporting success, USB adapters round; "
     "the line is left as it was",
     "pick a rate the adapter supports"},
}};

// The meaning of an error code; empty for a code the library does not give.
constexpr std::string_view Meaning(int code) {
    for (const ErrorCode& error : kErrorCodes) {
        if (error.code == code) {
            return error.meaning;
        }
    }
    return {};
}

} // namespace sio

extern "C" {

// Opens COM<port> for exclusive use: raw, 9600 baud, 8N1, no flow control. 0 or an error.
SIO_API int SIO_CALL sio_open(int port);
// Sets the speed (a baud code above) and the mode bits, and reads back the rate the driver
// applied. 0 or an error (SIO_ERR_RATE when that rate is out of the tolerance of
// rate_tolerance.h); on an error nothing changes.
SIO_API int SIO_CALL sio_ioctl(int port, int baud, int mode);
// Records the read timeouts. Reads never wait, so they do not change what sio_read does.
// 0 or an error.
SIO_API int SIO_CALL sio_SetReadTimeouts(int port, int total_ms, int interval_ms);
// Number of received bytes waiting to be read, or an error.
SIO_API int SIO_CALL sio_iqueue(int port);
// Copies up to len waiting bytes into buf without waiting. Returns the number copied (0 when
// none are waiting) or an error.
SIO_API int SIO_CALL sio_read(int port, char* buf, int len);
// Hands up to len bytes to the driver, waiting a short bound for room. Returns the number
// accepted, which is fewer than len (or 0) when the device does not take data fast enough, or
// an error.
SIO_API int SIO_CALL sio_write(int port, char* buf, int len);
// Closes the port and releases it to other programs. 0 or SIO_ERR_NOT_OPEN.
SIO_API int SIO_CALL sio_close(int port);
}
