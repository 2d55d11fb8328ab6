#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Hex text as the virtual console's logs write it: lowercase digits, no spaces.

// The bytes that `hex` spells, two digits each; a trailing odd digit is ignored.
std::vector<uint8_t> bytes_from_hex(const std::string &hex);
// `bytes` spelled as hex, two digits each.
std::string to_hex(const std::vector<uint8_t> &bytes);
// `value` as eight hex digits, as a PCDRV reply is logged.
std::string hex8(uint32_t value);
