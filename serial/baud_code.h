#pragma once

namespace serial {

// The library's code for a baud rate (platform/pcomm/sio.h): 50 and any rate the library lacks
// give 0, the code of 50.
int BaudCode(int baud);

} // namespace serial
