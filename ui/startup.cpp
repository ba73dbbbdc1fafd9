/*
 * Starts the console. It enters the program's folder and loads the serial library, then builds the
 * window through the front. It creates the Console over the front's controls and connects each row
 * that has an event to the console's handler for it. Last it shows the window and runs the event
 * loop. The window must exist before Console and Connect use its controls, and WindowCreated runs
 * only once every handler is connected.
 */
#include "ui/console.h"
#include "ui/front.h"

#include "serial/pcomm_binding.h"
#include "serial/port_connection.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ui {

std::unique_ptr<Console> StartConsole(Front& front, serial::Pcomm& pcomm,
                                      serial::PortMapSource& port_map) {
    const WindowLayout& definition = WindowDefinition();
    front.BuildWindow(definition);
    auto console = std::make_unique<Console>(front.Controls(), front.Messages(), pcomm, port_map);
    for (const auto& control : definition.controls) {
        if (control.event != Event::None) {
            // Rows with Event::None are skipped here, so Connect sees only rows that have an
            // event.
            front.Connect(control, console->Handler(control));
        }
    }
    console->WindowCreated();
    return console;
}

std::filesystem::path EnterProgramFolder() {
    std::filesystem::path program_folder = serial::ProgramFolder();
    std::error_code ignored; // a folder that cannot be entered leaves the current one
    std::filesystem::current_path(program_folder, ignored);
    return program_folder;
}

int RunConsole(Front& front) {
    const std::filesystem::path program_folder = EnterProgramFolder();

    // Without its serial library the console cannot work: say which file and function are
    // missing, then end.
    serial::PcommBinding pcomm(serial::SystemLibraryLoader(),
                               serial::LibraryCandidates(program_folder),
                               [&front](const std::string& message) {
                                   // The message is shown through the front's message box, and the
                                   // process then ends with EXIT_FAILURE, so a failure here never
                                   // returns.
                                   front.Messages().show(message, serial::kInfoTitle);
                                   std::exit(EXIT_FAILURE);
                               });
    // The console is kept until Run returns, for the life of the event loop whose handlers it
    // supplied.
    const auto console = StartConsole(front, pcomm, serial::SystemPortMap());
    front.Show();
    return front.Run();
}

} // namespace ui
