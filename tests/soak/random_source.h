#pragma once
// The soak's one source of chance: the same sequence for a seed on every platform and
// standard library (splitmix64), so that a seed names one run for good.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

class random_source {
  public:
    explicit random_source(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }
    // Inclusive at both ends.
    uint64_t between(uint64_t lo, uint64_t hi) { return lo + below(hi - lo + 1); }
    bool chance(unsigned percent) { return below(100) < percent; }

    // Bytes in the order of each word's little-endian bytes, whatever the host's order.
    std::vector<uint8_t> fill(size_t size) {
        std::vector<uint8_t> out(size);
        uint8_t word_bytes[8];
        for (size_t i = 0; i < size; i += 8) {
            const uint64_t word = next();
            for (size_t j = 0; j < 8; ++j)
                word_bytes[j] = static_cast<uint8_t>(word >> (8 * j));
            std::memcpy(out.data() + i, word_bytes, std::min<size_t>(8, size - i));
        }
        return out;
    }

    // A transfer length up to `most`, biased towards the block and piece edges where
    // off-by-ones live; 0 included.
    uint32_t length(uint32_t most) {
        static const uint32_t edges[] = {0, 1, 127, 128, 129, 2047, 2048, 2049, 4096, 4097};
        if (chance(40)) {
            const uint32_t edge = edges[below(std::size(edges))];
            if (edge <= most) return edge;
        }
        return static_cast<uint32_t>(between(0, most));
    }

  private:
    uint64_t state_;
};
