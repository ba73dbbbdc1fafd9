/*
 * Reads COM port details through SetupAPI, first from the Ports device class and then from devices
 * offering the COM port interface. The port name comes from each device's registry key. The
 * friendly name, manufacturer and first hardware id come from its registry properties. The map
 * goes to DetailedPortMap through SetupApiPortDetails.
 */
#include "serial/windows_port_sources.h"

#include "frame/utf8.h"

#include <windows.h>

#include <initguid.h>

#include <devguid.h>
#include <setupapi.h>

#include <string>
#include <vector>

namespace serial {

namespace {

// GUID_DEVINTERFACE_COMPORT, from ntddser.h of the driver kit.
constexpr GUID kComPortInterface{
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

std::string Utf8(const wchar_t* text, std::size_t length) {
    return frame::Utf8FromUtf16({reinterpret_cast<const char16_t*>(text), length});
}

// A string property of the device; of a list of strings, the first.
std::string Property(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    // Starts with 256 wide characters. On ERROR_INSUFFICIENT_BUFFER it grows to the reported size
    // and retries. Any other error, or a reported size no larger than the buffer, gives an empty
    // string.
    std::vector<wchar_t> buffer(256);
    DWORD size = 0;
    while (!SetupDiGetDeviceRegistryPropertyW(
        devices, &device, property, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
        static_cast<DWORD>(buffer.size() * sizeof(wchar_t)), &size)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
            size <= buffer.size() * sizeof(wchar_t)) {
            return {};
        }
        buffer.resize(size / sizeof(wchar_t) + 1);
    }
    // The added zero ensures termination. wcslen stops at the first zero, so a multi-string
    // property such as the hardware id yields only its first string.
    buffer.push_back(L'\0');
    return Utf8(buffer.data(), wcslen(buffer.data()));
}

// The COM port name the device was given ("COM7"); empty for a device without one.
std::string PortName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    const HKEY key =
        SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t name[64] = {};
    // One wchar_t is held back: 64 characters is 128 bytes, so at most 126 bytes (63 characters)
    // are read and the last slot stays zero.
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const bool read = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                       reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
                      type == REG_SZ;
    RegCloseKey(key);
    if (!read) {
        return {};
    }
    // Bounded by the bytes actually returned, in case the stored string has no terminator.
    return Utf8(name, wcsnlen(name, size / sizeof(wchar_t)));
}

void AddDevices(const GUID& group, DWORD flags, std::map<std::string, PortDetails>& out) {
    // DIGCF_PRESENT limits the list to devices currently attached.
    const HDEVINFO devices = SetupDiGetClassDevsW(&group, nullptr, nullptr, flags | DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const std::string port = PortName(devices, device);
        // The first device to claim a port keeps it, so Ports-class adapters win over the
        // interface pass.
        if (port.empty() || out.contains(port)) {
            continue;
        }
        // The order matches the PortDetails fields: friendly name, manufacturer, hardware id.
        out[port] = {Property(devices, device, SPDRP_FRIENDLYNAME),
                     Property(devices, device, SPDRP_MFG),
                     Property(devices, device, SPDRP_HARDWAREID)};
    }
    SetupDiDestroyDeviceInfoList(devices);
}

class SetupApiDetails final : public PortDetailsSource {
  public:
    std::map<std::string, PortDetails> Read() override {
        std::map<std::string, PortDetails> details;
        // Adapters of the Ports class, then those of other classes (modems, some USB and
        // virtual ports) that offer the COM port interface.
        AddDevices(GUID_DEVCLASS_PORTS, 0, details);
        AddDevices(kComPortInterface, DIGCF_DEVICEINTERFACE, details);
        return details;
    }
};

} // namespace

// One static instance shared by every caller.
PortDetailsSource& SetupApiPortDetails() {
    static SetupApiDetails details;
    return details;
}

} // namespace serial
