#pragma once
// The ways a listener's reads can cut a run of bytes: every chunking of a short run, and for a
// longer one every cut into two or three reads and one byte a read.

#include <cstddef>
#include <functional>
#include <vector>

namespace bus_test {

// The sizes of the reads, in order; they add up to the run's length.
using Chunking = std::vector<std::size_t>;

inline std::vector<Chunking> Chunkings(std::size_t length) {
    constexpr std::size_t kEveryChunkingUpTo = 12;
    std::vector<Chunking> all;
    if (length == 0) {
        return {{}};
    }
    if (length <= kEveryChunkingUpTo) {
        // Each bit of `cuts` says whether a read ends after that byte.
        for (std::size_t cuts = 0; cuts < (std::size_t{1} << (length - 1)); ++cuts) {
            Chunking sizes{1};
            for (std::size_t i = 0; i + 1 < length; ++i) {
                if ((cuts >> i & 1) != 0) {
                    sizes.push_back(1);
                } else {
                    ++sizes.back();
                }
            }
            all.push_back(sizes);
        }
        return all;
    }
    all.push_back({length});
    for (std::size_t a = 1; a < length; ++a) {
        all.push_back({a, length - a});
        for (std::size_t b = 1; a + b < length; ++b) {
            all.push_back({a, b, length - a - b});
        }
    }
    all.push_back(Chunking(length, 1));
    return all;
}

} // namespace bus_test
