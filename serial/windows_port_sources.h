#pragma once
// The two sources of the Windows port list, apart: SystemPortMap() is the registry's map with
// SetupAPI's details as hints. Apart, each can be measured on its own.

#include "serial/port_details.h"
#include "serial/port_map_source.h"

namespace serial {

// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM; each value's name is its hint.
PortMapSource& RegistryPortMap();

// The present devices of the Ports class and of the COM port interface, by their PortName.
PortDetailsSource& SetupApiPortDetails();

} // namespace serial
