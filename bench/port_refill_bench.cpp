// What SetupAPI's device details add to a refill of the port list, which the console does every
// time the list drops down: the refill from the registry alone and the refill with the details,
// in turns, on a real combo box. Prints the median and the slowest of each, then the ports with
// their hints as the list shows them.
//   port_refill_bench [rounds = 200]

#include "serial/port_list.h"
#include "serial/windows_port_sources.h"
#include "ui/win32/win32_controls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsOf(serial::PortMapSource& source, controls::ComboBox& box) {
    const auto start = Clock::now();
    serial::FillPortList(box, source);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void Row(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("| %s | %.0f us | %.0f us |\n", what, times[times.size() / 2], times.back());
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    const HWND combo =
        CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWN | WS_VSCROLL, 0, 0, 75, 160,
                        owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    ui::win32::Win32ComboBox box(combo);

    std::vector<double> registry;
    std::vector<double> detailed;
    for (int round = 0; round < rounds; ++round) {
        registry.push_back(MicrosecondsOf(serial::RegistryPortMap(), box));
        detailed.push_back(MicrosecondsOf(serial::SystemPortMap(), box));
    }
    std::vector<double> added(registry.size());
    std::transform(detailed.begin(), detailed.end(), registry.begin(), added.begin(),
                   [](double with, double without) { return with - without; });

    std::printf("%d refills each, %d ports\n\n", rounds, box.count());
    std::printf("| refill of the port list | median | slowest |\n|---|---|---|\n");
    Row("registry alone", registry);
    Row("registry and SetupAPI's details", detailed);
    Row("SetupAPI's part (difference, round by round)", added);

    std::vector<serial::ComPort> ports;
    serial::ListComPorts(ports, serial::SystemPortMap());
    std::printf("\n");
    for (const auto& port : ports) {
        std::printf("COM%d: %s\n", port.number, port.device.c_str());
    }
    DestroyWindow(owner);
    return 0;
}
