#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "ops/operation.h"

namespace ferrule {

// What a peek prints and a poke says, from bytes read or written at a console address.

// `count` bytes as `hexdump -C -v` lays them out, offsets counted from `address`: eight
// hex digits, two spaces, sixteen bytes in two groups of eight, then the printable ones
// between bars; the last line short where the count ends; no closing offset line.
std::string hex_dump(uint32_t address, const uint8_t *bytes, size_t count);

// Little-endian values of `width` bytes, one a line with its address:
// "0x8001fff0: 0x12345678". `count` is a multiple of the width.
std::string value_lines(uint32_t address, const uint8_t *bytes, size_t count, value_width width);

// The bytes as hex pairs behind a space each: " de ad be ef".
std::string byte_pairs(const uint8_t *bytes, size_t count);

} // namespace ferrule
