/*
 * Lists the functions that a Windows executable or DLL imports by name or ordinal, reading the
 * file's bytes only and never loading it. `ReadImports` checks the DOS and PE signatures, takes
 * the section count, the optional header's kind and the import directory's address from the
 * headers, then builds a table of sections that turns relative virtual addresses into file
 * offsets. It walks the 20-byte import descriptors and each descriptor's thunk list, all through
 * `Image`, whose reads fail rather than run past the end. Any read that fails, or any address
 * outside every section, makes the whole result empty.
 */
#include "tests/win32/pe_imports.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>

namespace win32_test {

namespace {

// The whole file held in memory; both readers take file offsets, not virtual addresses, and return
// nothing instead of reading outside the bytes.
class Image {
  public:
    explicit Image(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    // A little-endian number of `size` bytes at the file offset.
    std::optional<std::uint64_t> Read(std::uint64_t at, int size) const {
        // Written as two comparisons so that `at + size` is never computed and cannot wrap around
        // for huge offsets.
        if (at > bytes_.size() || static_cast<std::uint64_t>(size) > bytes_.size() - at) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        // Bytes are taken from the highest address down, so the bytes 4D 5A at offset 0 give
        // 0x5A4D.
        for (int i = size - 1; i >= 0; --i) {
            value =
                (value << 8) | bytes_[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)];
        }
        return value;
    }
    // The zero-terminated text at the file offset.
    std::optional<std::string> Text(std::uint64_t at) const {
        std::string text;
        for (; at < bytes_.size(); ++at) {
            const unsigned char c = bytes_[static_cast<std::size_t>(at)];
            if (c == 0) {
                return text;
            }
            text += static_cast<char>(c);
        }
        // Text that runs to the end of the file without a terminator counts as unreadable.
        return std::nullopt;
    }

  private:
    std::vector<unsigned char> bytes_;
};

// One section header's mapping: virtual address, mapped length and file offset of its raw data.
struct Section {
    std::uint64_t address;
    std::uint64_t size;
    std::uint64_t offset;
};

} // namespace

std::optional<std::vector<Import>> ReadImports(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const Image image(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));

    // The DOS header's field at 0x3C holds the file offset of the "PE\0\0" signature.
    const auto pe = image.Read(0x3C, 4);
    if (image.Read(0, 2) != 0x5A4D || !pe || image.Read(*pe, 4) != 0x4550) {
        return std::nullopt; // no "MZ" ... "PE\0\0"
    }
    // The COFF file header follows the 4-byte signature: section count at +2, optional header size
    // at +16, optional header at +20.
    const std::uint64_t header = *pe + 4;
    const auto sections = image.Read(header + 2, 2);
    const auto optional_size = image.Read(header + 16, 2);
    const std::uint64_t optional = header + 20;
    const auto magic = image.Read(optional, 2);
    if (!sections || !optional_size || !magic || (*magic != 0x10B && *magic != 0x20B)) {
        return std::nullopt;
    }
    const bool wide = *magic == 0x20B; // PE32+: 64-bit thunks, data directories 16 bytes later
    const int thunk_size = wide ? 8 : 4;
    // The import directory is the second data directory entry, 8 bytes after the first; only its
    // relative address is read, not its size.
    const auto import_table = image.Read(optional + (wide ? 112 : 96) + 8, 4);
    if (!import_table) {
        return std::nullopt;
    }

    std::vector<Section> table;
    for (std::uint64_t i = 0; i < *sections; ++i) {
        // Section headers are 40 bytes each and follow the optional header at its declared size,
        // not a fixed one.
        const std::uint64_t at = optional + *optional_size + i * 40;
        const auto virtual_size = image.Read(at + 8, 4);
        const auto address = image.Read(at + 12, 4);
        const auto raw_size = image.Read(at + 16, 4);
        const auto offset = image.Read(at + 20, 4);
        if (!virtual_size || !address || !raw_size || !offset) {
            return std::nullopt;
        }
        // The larger of the virtual and raw sizes is kept, so an address counts as inside a
        // section even past its raw data.
        table.push_back({*address, std::max(*virtual_size, *raw_size), *offset});
    }
    // Maps a relative virtual address to a file offset: with a section at 0x1000 whose data starts
    // at file offset 0x400, address 0x1234 maps to 0x634.
    const auto at = [&table](std::uint64_t address) -> std::optional<std::uint64_t> {
        for (const Section& s : table) {
            if (address >= s.address && address < s.address + s.size) {
                return address - s.address + s.offset;
            }
        }
        return std::nullopt;
    };

    std::vector<Import> imports;
    // A file with no import directory yields an empty list, not a failure.
    if (*import_table == 0) {
        return imports;
    }
    const auto descriptors = at(*import_table);
    if (!descriptors) {
        return std::nullopt;
    }
    // Descriptors are 20 bytes each: lookup table at +0, library name at +12, `bound` thunk list
    // at +16.
    for (std::uint64_t d = *descriptors;; d += 20) {
        const auto lookup = image.Read(d, 4);
        const auto name = image.Read(d + 12, 4);
        const auto bound = image.Read(d + 16, 4);
        if (!lookup || !name || !bound) {
            return std::nullopt;
        }
        if (*name == 0) {
            return imports; // the all-zero descriptor ends the table
        }
        const auto name_at = at(*name);
        const auto library = name_at ? image.Text(*name_at) : std::nullopt;
        // When the lookup table address is zero, the thunks are read from the `bound` list
        // instead.
        const auto thunks = at(*lookup != 0 ? *lookup : *bound);
        if (!library || !thunks) {
            return std::nullopt;
        }
        // The library name is lower-cased in ASCII only, as `Import::library` promises.
        std::string lower = *library;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        for (std::uint64_t t = *thunks;; t += static_cast<std::uint64_t>(thunk_size)) {
            const auto thunk = image.Read(t, thunk_size);
            if (!thunk) {
                return std::nullopt;
            }
            if (*thunk == 0) {
                break;
            }
            // The top bit of a thunk marks an import by ordinal: bit 31 in PE32, bit 63 in PE32+.
            const std::uint64_t by_ordinal = std::uint64_t{1} << (thunk_size * 8 - 1);
            if ((*thunk & by_ordinal) != 0) {
                // The ordinal is the thunk's low 16 bits, so a thunk of 0x80000010 in PE32 gives
                // "#16".
                imports.push_back({lower, "#" + std::to_string(*thunk & 0xFFFF)});
                continue;
            }
            // A name thunk holds the address of a hint/name entry; the name follows the 2-byte
            // hint.
            const auto hint_at = at(*thunk & 0x7FFFFFFF);
            const auto function = hint_at ? image.Text(*hint_at + 2) : std::nullopt;
            if (!function) {
                return std::nullopt;
            }
            imports.push_back({lower, *function});
        }
    }
}

} // namespace win32_test
