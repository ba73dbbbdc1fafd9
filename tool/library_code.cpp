/*
 * Puts a serial library result code into words: the number always, then the library's meaning when
 * there is one.
 */
#include "tool/library_code.h"

#include "platform/pcomm/sio.h"
#include "serial/pcomm_binding.h"

namespace tool {

std::string CodeText(int code) {
    std::string_view meaning = sio::Meaning(code);
    // Overrides whatever sio::Meaning gave, because this code comes from the binding rather than
    // the library.
    if (code == serial::PcommBinding::kUnavailable) {
        meaning = "the serial library could not be loaded";
    }
    if (meaning.empty()) {
        return "code " + std::to_string(code);
    }
    return "code " + std::to_string(code) + ", " + std::string(meaning);
}

} // namespace tool
