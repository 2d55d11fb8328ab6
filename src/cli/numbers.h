#pragma once
#include "common/tuning.h"
#include <cstdint>
#include <vector>

namespace ferrule {

// Strict readers for the numbers on the command line: the whole text must be
// the number, so that "zz" or "64k" is refused rather than read as 0 or 64.

// 1 to 8 hexadecimal digits, with or without a leading "0x" or "0X".
bool parse_address(const char *text, uint32_t &value);

// A count from 1 to 2^31 - 1, in decimal or, behind "0x" or "0X", in hexadecimal.
bool parse_count(const char *text, int32_t &value);

// A decimal integer with an optional leading "-", within a 32-bit signed value.
bool parse_decimal(const char *text, int32_t &value);

// A positive time in seconds, decimal, with a fraction if wanted ("10", "2.5", ".25",
// "3."), up to LONGEST_MAX_TIME_SECONDS, in microseconds; a fraction finer than that counts as
// the next microsecond, so that no positive time reads as none. No sign, exponent or
// unit: "1e3" and "5m" are refused.
bool parse_seconds(const char *text, int64_t &microseconds);

// A non-negative offset up to 2^32 - 1, in decimal or behind "0x" or "0X" in hexadecimal.
bool parse_offset(const char *text, uint32_t &value);

// Bytes as pairs of hexadecimal digits, at least one pair, no prefix or spaces:
// "deadbeef" is de ad be ef.
bool parse_hex_bytes(const char *text, std::vector<uint8_t> &bytes);

// A value that fits in `size` bytes (1, 2 or 4), decimal or behind "0x" in hexadecimal,
// as the `size` bytes that hold it in console memory, least significant first.
bool parse_little_endian(const char *text, unsigned size, std::vector<uint8_t> &bytes);

} // namespace ferrule
