#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The small line language shared by the scenario and program files.
namespace vconsole {

struct Token {
    std::string text; // a quoted string arrives with its C escapes already decoded
    bool quoted = false;
};

// Splits one line into words and "quoted strings" (escapes \n \r \t \\ \" \0 \xHH).
// A '#' that starts a word starts a comment. Returns an error text, empty when fine.
std::string tokenize(std::string_view line, std::vector<Token> &out);

// Decimal (optionally negative) or 0x-hex.
std::optional<std::int64_t> parse_int(std::string_view word);
// As parse_int; negative values wrap to their 32-bit two's complement.
std::optional<std::uint32_t> parse_u32(std::string_view word);
// A count of 1 or more.
std::optional<std::uint64_t> parse_count(std::string_view word);
// Two hex digits, with or without 0x.
std::optional<std::uint8_t> parse_hex_byte(std::string_view word);
// A single character stands for itself; otherwise a number 0..255 (0x42, 66).
std::optional<std::uint8_t> parse_byte_value(std::string_view word);

bool read_whole_file(const std::string &path, std::string &out);
std::vector<std::string_view> split_lines(std::string_view text);

} // namespace vconsole
