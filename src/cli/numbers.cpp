/*
 * Turns command-line text into integers, microseconds or bytes, and refuses text that is not a
 * number from end to end. The integer readers skip a sign or a hex prefix, hand the rest to
 * parse_digits with the largest value they accept, and narrow its 64-bit result. parse_seconds and
 * parse_hex_bytes walk the text themselves. The public readers write their result on success only,
 * except that parse_hex_bytes clears its list first. Text must be non-null and end in a null
 * character.
 */
#include "cli/numbers.h"

#include <cstddef>

namespace ferrule {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool has_hex_prefix(const char *text) {
    // The second character is read only after a '0', so an empty text is not read past its end.
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Digits in `base` up to the end of the text, at least one; false past `limit`.
bool parse_digits(const char *text, int base, uint64_t limit, uint64_t &value) {
    value = 0;
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text) {
        const int digit = hex_digit(*text);
        if (digit < 0 || digit >= base) return false;
        // value is at most limit before this step, and the limits passed here fit in 32 bits, so
        // the product cannot overflow 64 bits.
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > limit) return false;
    }
    return true;
}

} // namespace

bool parse_address(const char *text, uint32_t &value) {
    if (has_hex_prefix(text)) text += 2;
    uint64_t read = 0;
    size_t digits = 0;
    while (text[digits] != '\0')
        ++digits;
    // Leading zeros count as digits: "000000001" is refused although its value is 1. A bare "0x"
    // leaves no digits and fails in parse_digits.
    if (digits > 8 || !parse_digits(text, 16, UINT32_MAX, read)) return false;
    value = static_cast<uint32_t>(read);
    return true;
}

bool parse_count(const char *text, int32_t &value) {
    uint64_t read = 0;
    const bool hex = has_hex_prefix(text);
    if (!parse_digits(hex ? text + 2 : text, hex ? 16 : 10, INT32_MAX, read) || read == 0)
        return false;
    value = static_cast<int32_t>(read);
    return true;
}

bool parse_decimal(const char *text, int32_t &value) {
    const bool negative = text[0] == '-';
    uint64_t read = 0;
    // The limit is one past INT32_MAX so that "-2147483648" can be read; the next test refuses the
    // same digits without the sign.
    if (!parse_digits(negative ? text + 1 : text, 10, uint64_t{INT32_MAX} + 1, read)) return false;
    if (!negative && read > INT32_MAX) return false;
    value =
        static_cast<int32_t>(negative ? -static_cast<int64_t>(read) : static_cast<int64_t>(read));
    return true;
}

bool parse_seconds(const char *text, int64_t &microseconds) {
    constexpr int FRACTION_DIGITS = 6; // microseconds
    int64_t whole = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
        whole = whole * 10 + (*text - '0');
        // Checked at each digit, so a long run of digits stops before whole can overflow.
        if (whole > LONGEST_MAX_TIME_SECONDS) return false;
    }
    int64_t fraction = 0;
    bool finer = false; // a nonzero digit past the microseconds
    if (*text == '.') {
        int place = 0;
        for (++text; *text >= '0' && *text <= '9'; ++text, ++digits, ++place) {
            if (place < FRACTION_DIGITS)
                fraction = fraction * 10 + (*text - '0');
            else if (*text != '0')
                finer = true;
        }
        // Scales a short fraction to microseconds: in "2.5", 5 is multiplied by ten five times to
        // give 500000.
        for (; place < FRACTION_DIGITS; ++place)
            fraction *= 10;
    }
    if (*text != '\0' || digits == 0) return false;
    constexpr int64_t MICROSECONDS_PER_SECOND = 1000000;
    // ".0000001" has six zeros in fraction and sets finer, so it reads as 1 microsecond.
    const int64_t read = whole * MICROSECONDS_PER_SECOND + fraction + (finer ? 1 : 0);
    if (read <= 0 || read > LONGEST_MAX_TIME_SECONDS * MICROSECONDS_PER_SECOND) return false;
    microseconds = read;
    return true;
}

bool parse_offset(const char *text, uint32_t &value) {
    uint64_t read = 0;
    const bool hex = has_hex_prefix(text);
    if (!parse_digits(hex ? text + 2 : text, hex ? 16 : 10, UINT32_MAX, read)) return false;
    value = static_cast<uint32_t>(read);
    return true;
}

bool parse_hex_bytes(const char *text, std::vector<uint8_t> &bytes) {
    bytes.clear();
    for (; *text != '\0'; text += 2) {
        const int high = hex_digit(text[0]);
        const int low = high < 0 ? -1 : hex_digit(text[1]);
        // An odd digit count ends here: in "abc" the pair of 'c' is the null character, so the
        // loop does not step over the end.
        if (low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return !bytes.empty();
}

bool parse_little_endian(const char *text, unsigned size, std::vector<uint8_t> &bytes) {
    // The largest value for the size: 255 for 1 byte, 65535 for 2.
    const uint64_t limit = size >= 4 ? UINT32_MAX : (uint64_t{1} << (8 * size)) - 1;
    uint64_t read = 0;
    const bool hex = has_hex_prefix(text);
    if (!parse_digits(hex ? text + 2 : text, hex ? 16 : 10, limit, read)) return false;
    bytes.clear();
    // With size 2, 0x1234 gives 34 then 12.
    for (unsigned i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(read >> (8 * i)));
    return true;
}

} // namespace ferrule
