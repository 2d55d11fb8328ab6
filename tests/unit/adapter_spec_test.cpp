// Naming an adapter: the ID's syntax, which plugged adapter it names, and how text that
// comes from a device is printed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "run/adapter_spec.h"

using namespace ferrule;

namespace {

// Builds one entry as if it had been listed from the bus. The copies stop one byte short of each
// field, so a text that filled it would need the last byte that adapter_info starts out with as
// its ending zero.
adapter_info plugged(int bus, int device, const char *serial, bool serial_read = true) {
    adapter_info info;
    info.place = {bus, device};
    strncpy(info.serial, serial, sizeof info.serial - 1);
    info.serial_read = serial_read;
    strncpy(info.description, "FT232R USB UART", sizeof info.description - 1);
    info.description_read = true;
    return info;
}

// The rows mark the edges of the place form: bus 1 to 255, device 1 to 127, at most three digits
// each, so 001:002 is taken and 0001:2 is not. A text without a colon is kept as it is, to be
// matched later.
TEST(AdapterSpec, Syntax) {
    const struct {
        const char *text;
        bool taken;
        bool by_place;
        int bus, device;
    } cases[] = {
        {"A50285BI", true, false, 0, 0},   {"0", true, false, 0, 0},
        {"1:2", true, true, 1, 2},         {"001:002", true, true, 1, 2},
        {"255:127", true, true, 255, 127}, {"", false, false, 0, 0},
        {"1:", false, true, 0, 0},         {":2", false, true, 0, 0},
        {"1:2:3", false, true, 0, 0},      {"0:2", false, true, 0, 0},
        {"1:0", false, true, 0, 0},        {"256:2", false, true, 0, 0},
        {"1:128", false, true, 0, 0},      {"0001:2", false, true, 0, 0},
        {"-1:2", false, true, 0, 0},       {"1 :2", false, true, 0, 0},
    };
    for (const auto &c : cases) {
        adapter_spec spec;
        EXPECT_EQ(parse_adapter_spec(c.text, spec), c.taken) << c.text;
        // A refused text leaves nothing to compare, so the by_place, bus and device columns count
        // only in the rows that are taken.
        if (!c.taken) continue;
        EXPECT_EQ(spec.by_place, c.by_place) << c.text;
        EXPECT_EQ(spec.place.bus, c.bus) << c.text;
        EXPECT_EQ(spec.place.device, c.device) << c.text;
    }
    adapter_spec spec;
    EXPECT_FALSE(parse_adapter_spec(nullptr, spec));
}

TEST(AdapterSpec, WhichAdapterItNames) {
    // The position in this list is the index a bare number names. Entry 2 has no readable serial
    // number, so it is reached by its place (1:2) or its index (0002).
    const std::vector<adapter_info> found = {
        plugged(3, 4, "A50285BI"), plugged(2, 3, "1"),   plugged(1, 2, "", false),
        plugged(1, 5, "DUP"),      plugged(2, 6, "DUP"),
    };
    const struct {
        const char *text;
        adapter_match match;
        std::size_t index;
    } cases[] = {
        {"A50285BI", MATCH_ONE, 0},
        {"a50285bi", MATCH_NONE, 0}, // serial numbers are compared exactly
        {"A50285B", MATCH_NONE, 0},
        {"2:3", MATCH_ONE, 1},
        {"3:2", MATCH_NONE, 0},
        {"1:2", MATCH_ONE, 2},
        {"0", MATCH_ONE, 0},
        {"4", MATCH_ONE, 4},
        {"5", MATCH_NONE, 0},
        {"0002", MATCH_ONE, 2},
        {"99999999999999999999", MATCH_NONE, 0},
        // A serial number made of digits wins over the index it also reads as.
        {"1", MATCH_ONE, 1},
        {"DUP", MATCH_SEVERAL, 3},
    };
    for (const auto &c : cases) {
        adapter_spec spec;
        ASSERT_TRUE(parse_adapter_spec(c.text, spec)) << c.text;
        // 99 lies outside the five entries, so a match that forgets to set the index fails the
        // check below. Without a match the index is not looked at.
        std::size_t index = 99;
        EXPECT_EQ(match_adapter(spec, found, index), c.match) << c.text;
        if (c.match != MATCH_NONE) {
            EXPECT_EQ(index, c.index) << c.text;
        }
    }
    adapter_spec spec;
    ASSERT_TRUE(parse_adapter_spec("0", spec));
    std::size_t index = 0;
    // Index 0 exists in any list but an empty one, which must give no match.
    EXPECT_EQ(match_adapter(spec, {}, index), MATCH_NONE);
}

TEST(AdapterSpec, DeviceTextIsPrintedSafely) {
    EXPECT_EQ(printable("FT232R USB UART"), "FT232R USB UART");
    // Control bytes, 0x7F and bytes from 0x80 up come out as \x and two hex digits, so a device's
    // text cannot move the cursor or clear the screen.
    EXPECT_EQ(printable("\x1b[2J\r\n\t\x7f\x80\xff"), "\\x1B[2J\\x0D\\x0A\\x09\\x7F\\x80\\xFF");
    EXPECT_EQ(printable("a\"b\\c"), "a\\\"b\\\\c");
    EXPECT_EQ(printable(""), "");

    adapter_info info = plugged(1, 2, "X\x1b");
    EXPECT_EQ(describe_adapter(info), "Bus 001 Device 002, serial \"X\\x1B\", \"FT232R USB UART\"");
    // The flags decide, not the text: info still holds both strings, yet neither is printed.
    info.serial_read = false;
    info.description_read = false;
    info.place = {255, 127};
    EXPECT_EQ(describe_adapter(info),
              "Bus 255 Device 127, serial unreadable, description unreadable");
    info.denied = true;
    EXPECT_EQ(describe_adapter(info), "Bus 255 Device 127, serial unreadable, description "
                                      "unreadable (no permission to open it)");
}

} // namespace
