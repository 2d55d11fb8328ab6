/*
 * Turns an ID the user typed into a position in the list of plugged adapters, and an adapter into
 * a line of text. parse_adapter_spec only settles the form of the ID, with or without a colon;
 * match_adapter then tries it on the list, as a place or a serial number first and as an index
 * last. The spec keeps a pointer to the ID's text, which must outlive it.
 */
#include "run/adapter_spec.h"

#include <cstdio>
#include <cstring>

namespace ferrule {

namespace {

constexpr int HIGHEST_BUS = 255;
constexpr int HIGHEST_DEVICE = 127;
// An index longer than this is no index: no bus holds that many devices.
constexpr std::size_t LONGEST_INDEX = 6;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// 1 to 3 decimal digits from `text` up to `end`, no greater than `highest`, not 0.
bool read_number(const char *text, const char *end, int highest, int &value) {
    const auto length = end - text;
    // Three digits at most keep the value under 1000, so the sum below can't overflow; leading
    // zeros pass, as in "001" for 1.
    if (length < 1 || length > 3) return false;
    value = 0;
    for (const char *c = text; c != end; ++c) {
        if (!is_digit(*c)) return false;
        value = value * 10 + (*c - '0');
    }
    return value >= 1 && value <= highest;
}

bool all_digits(const char *text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (!is_digit(*text)) return false;
    return true;
}

std::string quoted(const char *text) {
    return "\"" + printable(text) + "\"";
}

} // namespace

bool parse_adapter_spec(const char *text, adapter_spec &spec) {
    if (text == nullptr || *text == '\0') return false;
    // Clears `origin` as well, so a caller has to set it after this call.
    spec = adapter_spec{};
    spec.text = text;
    const char *colon = strchr(text, ':');
    if (colon == nullptr) return true;
    spec.by_place = true;
    // The first colon splits the ID: "1:2:3" leaves "2:3" for the device, which fails on its
    // colon.
    return read_number(text, colon, HIGHEST_BUS, spec.place.bus) &&
           read_number(colon + 1, colon + strlen(colon), HIGHEST_DEVICE, spec.place.device);
}

adapter_match match_adapter(const adapter_spec &spec, std::span<const adapter_info> found,
                            std::size_t &index) {
    std::size_t matches = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const adapter_info &info = found[i];
        const bool match = spec.by_place ? info.place.bus == spec.place.bus &&
                                               info.place.device == spec.place.device
                                         : info.serial_read && strcmp(info.serial, spec.text) == 0;
        if (!match) continue;
        if (matches++ == 0) index = i;
    }
    if (matches > 1) return MATCH_SEVERAL;
    if (matches == 1) return MATCH_ONE;
    // Only an ID without a colon falls back to an index: with three adapters, "2" gives the third
    // and "3" gives none. The length limit also keeps `wanted` from overflowing.
    if (spec.by_place || !all_digits(spec.text) || strlen(spec.text) > LONGEST_INDEX)
        return MATCH_NONE;
    std::size_t wanted = 0;
    for (const char *c = spec.text; *c != '\0'; ++c)
        wanted = wanted * 10 + static_cast<std::size_t>(*c - '0');
    if (wanted >= found.size()) return MATCH_NONE;
    index = wanted;
    return MATCH_ONE;
}

std::string describe_adapter(const adapter_info &info) {
    char place[40];
    snprintf(place, sizeof place, "Bus %03d Device %03d", info.place.bus, info.place.device);
    return std::string(place) + ", serial " +
           (info.serial_read ? quoted(info.serial) : "unreadable") + ", " +
           (info.description_read ? quoted(info.description) : "description unreadable") +
           (info.denied ? " (no permission to open it)" : "");
}

} // namespace ferrule
