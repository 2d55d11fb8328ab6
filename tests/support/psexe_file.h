#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_bytes.h"

// A PS-EXE file: the "PS-X EXE" signature, the load address and the body size its header
// gives (`text_size`, which may differ from the body's real size), the rest of the
// 2048-byte header and the `body_size` bytes of body patterned from `seed`.
inline std::vector<uint8_t> make_psexe(uint32_t load_address, size_t body_size, uint32_t text_size,
                                       unsigned seed = 5) {
    auto exe = test_pattern(2048 + body_size, seed);
    const std::string signature = "PS-X EXE";
    std::copy(signature.begin(), signature.end(), exe.begin());
    put_le32(exe, 24, load_address);
    put_le32(exe, 28, text_size);
    return exe;
}
