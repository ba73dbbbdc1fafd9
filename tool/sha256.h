#pragma once
// A file's fingerprint for a report: SHA-256 from the system's own library (libcrypto on Linux,
// CNG's BCrypt on Windows), never a copy of our own.

#include <string>
#include <string_view>

namespace tool {

// 64 lower-case hex digits; empty when the library fails.
std::string Sha256Hex(std::string_view bytes);

} // namespace tool
