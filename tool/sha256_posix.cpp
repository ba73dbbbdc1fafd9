// The one source that includes libcrypto.
#include "tool/sha256.h"

#include <openssl/evp.h>

namespace tool {

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success; on failure the empty string is what the header promises.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, two digits per byte: the byte 0xA5 becomes "a5", and SHA-256's 32
        // bytes give 64 digits.
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 0xF];
    }
    return hex;
}

} // namespace tool
