/*
 * Reads the small line-based script language: split_lines() cuts a text into lines, tokenize()
 * cuts a line into bare and quoted words, and the parse functions turn a word into a number within
 * a range. tokenize() reports failure by a non-empty message, the number parsers by an empty
 * optional. parse_u32(), parse_count() and the numeric form of parse_byte_value() build on
 * parse_int() and share its syntax and its 15-digit limit.
 */
#include "script_text.h"

#include <fstream>
#include <iterator>

namespace vconsole {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Counting '\r' as space lets lines with CRLF endings parse like plain ones, since split_lines()
// leaves it in place.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decodes one escape starting after the backslash; advances i past it.
std::string decode_escape(std::string_view line, std::size_t &i, std::string &out) {
    if (i >= line.size()) return "backslash at end of line";
    const char e = line[i++];
    switch (e) {
    case 'n':
        out += '\n';
        return {};
    case 'r':
        out += '\r';
        return {};
    case 't':
        out += '\t';
        return {};
    // Takes a single digit, so \012 is a zero byte followed by the text 12.
    case '0':
        out += '\0';
        return {};
    case '\\':
    case '"':
        out += e;
        return {};
    case 'x': {
        int value = 0;
        int digits = 0;
        // At most two digits are taken: \x414 gives 'A' and then the character 4.
        while (digits < 2 && i < line.size() && hex_digit(line[i]) >= 0) {
            value = value * 16 + hex_digit(line[i++]);
            ++digits;
        }
        if (digits == 0) return "\\x without hex digits";
        out += static_cast<char>(value);
        return {};
    }
    default:
        return std::string("unknown escape \\") + e;
    }
}

} // namespace

// After an error, out may still hold the tokens before the fault. Quotes and '#' are special only
// at the start of a token: a#b is one word, and "a"b gives two tokens. An empty pair of quotes
// yields an empty token, which counts as an argument.
std::string tokenize(std::string_view line, std::vector<Token> &out) {
    out.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        if (is_space(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        if (line[i] != '"') {
            const std::size_t start = i;
            while (i < line.size() && !is_space(line[i]))
                ++i;
            out.push_back({std::string(line.substr(start, i - start)), false});
            continue;
        }
        Token token{{}, true};
        bool closed = false;
        ++i;
        while (i < line.size()) {
            const char c = line[i++];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c != '\\') {
                token.text += c;
                continue;
            }
            if (std::string error = decode_escape(line, i, token.text); !error.empty())
                return error;
        }
        if (!closed) return "unterminated string";
        out.push_back(std::move(token));
    }
    return {};
}

std::optional<std::int64_t> parse_int(std::string_view word) {
    bool negative = false;
    if (!word.empty() && word[0] == '-') {
        negative = true;
        word.remove_prefix(1);
    }
    int base = 10;
    // The sign is already off, so -0x10 is -16; a bare 0x stays decimal and fails on the x.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    // 15 digits of either base fit an int64 without overflow.
    if (word.empty() || word.size() > 15) return std::nullopt;
    std::int64_t value = 0;
    for (char c : word) {
        const int d = hex_digit(c);
        // hex_digit() accepts a to f in decimal words too, so the base check is what refuses 1a.
        if (d < 0 || d >= base) return std::nullopt;
        value = value * base + d;
    }
    return negative ? -value : value;
}

std::optional<std::uint32_t> parse_u32(std::string_view word) {
    const auto value = parse_int(word);
    // Negative values down to -0x80000000 are taken as their 32-bit pattern: -1 becomes
    // 0xFFFFFFFF.
    if (!value || *value > 0xFFFFFFFFll || *value < -0x80000000ll) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint64_t> parse_count(std::string_view word) {
    const auto value = parse_int(word);
    if (!value || *value < 1) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

// Needs exactly two digits, with or without the prefix: 7F and 0x7F are both 127, while 7 is
// refused.
std::optional<std::uint8_t> parse_hex_byte(std::string_view word) {
    if (word.size() == 4 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        word.remove_prefix(2);
    if (word.size() != 2 || hex_digit(word[0]) < 0 || hex_digit(word[1]) < 0) return std::nullopt;
    return static_cast<std::uint8_t>(hex_digit(word[0]) * 16 + hex_digit(word[1]));
}

std::optional<std::uint8_t> parse_byte_value(std::string_view word) {
    // A lone character stands for its own code, digits included: 7 gives 55, while 07 or 0x7 gives
    // 7.
    if (word.size() == 1) return static_cast<std::uint8_t>(word[0]);
    const auto value = parse_int(word);
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

bool read_whole_file(const std::string &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The views point into text, which must outlive them. A final newline adds no empty line, so
// "a\n\nb\n" gives a, an empty line and b.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace vconsole
