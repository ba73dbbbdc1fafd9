#pragma once
// The rate the client has set on its end of the simulated line.

#include <optional>

namespace sim {

// The output rate, in bits per second, of the terminal behind `fd` (for a pseudo-terminal's
// master: what its slave's user set), custom rates included; nullopt when it cannot be read.
std::optional<unsigned> ClientRate(int fd);

} // namespace sim
