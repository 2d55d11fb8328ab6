// Reading scenario and program files: what each line becomes, and what gets a warning.
#include "program.h"
#include "scenario.h"

#include <gtest/gtest.h>

namespace {

using vconsole::Scenario;

// Rows come in pairs where a key has an optional value: "open_fails 2" falls back to -3, while
// "open_fails 1 -8" stores -8. A changed default therefore breaks the short row and leaves the
// long one passing.
TEST(Scenario, EachKeySetsItsField) {
    const struct {
        const char *text;
        // Captureless lambdas convert to plain function pointers, so a check can use nothing but
        // the Scenario it is handed.
        bool (*check)(const Scenario &);
    } cases[] = {
        {"adapter absent", [](const Scenario &s) { return s.adapter_absent; }},
        {"open_fails 2", [](const Scenario &s) { return s.open_fails.at(2) == -3; }},
        {"open_fails 1 -8", [](const Scenario &s) { return s.open_fails.at(1) == -8; }},
        {"close_fails 3\nclose_fails 5",
         [](const Scenario &s) {
             // Repeating this key adds to the set, and asking about 4 shows that 3 and 5 are not
             // taken as a range. A key with a single setting behaves differently: in the "packets
             // eager" then "packets timer" row the later line wins.
             return s.close_fails.hit(3) && s.close_fails.hit(5) && !s.close_fails.hit(4);
         }},
        {"read_fails 4", [](const Scenario &s) { return s.read_fails.at(4) == -1; }},
        {"read_fails 4 -7", [](const Scenario &s) { return s.read_fails.at(4) == -7; }},
        {"refuse_frame 2", [](const Scenario &s) { return s.refuse_frames.at(2) == 'B'; }},
        {"refuse_frame 2 0x5a", [](const Scenario &s) { return s.refuse_frames.at(2) == 0x5A; }},
        {"refuse_frame 2 N", [](const Scenario &s) { return s.refuse_frames.at(2) == 'N'; }},
        {"damage_to_host every", [](const Scenario &s) { return s.damage_to_host.hit(12345); }},
        {"damage_to_console 7",
         [](const Scenario &s) {
             return s.damage_to_console.hit(7) && !s.damage_to_console.hit(8);
         }},
        {"damage_keeps_crc 3\ndamage_keeps_crc 5",
         [](const Scenario &s) {
             // The last clause keeps the two kinds of damage apart: a block listed here must not
             // also count as listed under damage_to_console.
             return s.damage_keeps_crc.hit(3) && s.damage_keeps_crc.hit(5) &&
                    !s.damage_keeps_crc.hit(4) && !s.damage_to_console.hit(3);
         }},
        {"damage_keeps_crc every", [](const Scenario &s) { return s.damage_keeps_crc.hit(99); }},
        {"silent_after 0", [](const Scenario &s) { return s.silent_after == 0u; }},
        {"latency_ms 3 # short", [](const Scenario &s) { return s.latency_ms == 3; }},
        {"vram_window off", [](const Scenario &s) { return !s.vram_window; }},
        {"program p.txt\nprogram_starts open",
         [](const Scenario &s) {
             // The relative name is joined to the directory given to parse_scenario, here "/d".
             return s.program_path == "/d/p.txt" && s.program_starts_at_open;
         }},
        {"wire_log on", [](const Scenario &s) { return s.wire_log; }},
        {"latency_fails 2",
         [](const Scenario &s) { return s.latency_fails.hit(2) && !s.latency_fails.hit(1); }},
        {"answer_delay_ms 2000", [](const Scenario &s) { return s.answer_delay_ms == 2000; }},
        {"restart_ms 900", [](const Scenario &s) { return s.restart_ms == 900; }},
        {"packets eager", [](const Scenario &s) { return s.eager_packets; }},
        {"packets eager\npackets timer", [](const Scenario &s) { return !s.eager_packets; }},
        {"console_rate 250000\nconsole_answer_us 0\nconsole_check_us 90",
         [](const Scenario &s) {
             // Zero is a usable time but not a usable rate: Ft232r divides 1000000000 by
             // console_rate to get its byte time, and the next test expects "console_rate 0" to be
             // refused.
             return s.model.console_rate == 250000 && s.model.console_answer_us == 0 &&
                    s.model.console_check_us == 90;
         }},
        {"fifo_to_console 64\nfifo_to_host 62\npackets_per_frame 1\nhost_turnaround_us 0",
         [](const Scenario &s) {
             // These FIFO sizes are the smallest accepted, since 63 and 61 are refused below. They
             // match one full packet each way: 64 bytes out, or 62 data bytes in once the two
             // status bytes are taken off.
             return s.model.fifo_to_console == 64 && s.model.fifo_to_host == 62 &&
                    s.model.packets_per_frame == 1 && s.model.host_turnaround_us == 0;
         }},
        {"console_reads_while_busy on",
         [](const Scenario &s) { return s.model.console_reads_while_busy; }},
        {"# only a comment\n\n",
         [](const Scenario &s) {
             // With nothing set, the defaults show through, so a changed default has to be changed
             // here too.
             return s.latency_ms == 16 && s.vram_window &&
                    s.adapters == std::vector<std::string>{"VC000001"} && s.console_behind.empty();
         }},
        {"adapters A \"\\x1b\" \"\"\nconsole_behind \"\\x1b\"",
         [](const Scenario &s) {
             // The scenario text holds the four characters \x1b, which the parser turns into one
             // byte. An empty serial is a legal entry, and descriptors() then reports serial index
             // 0.
             return s.adapters == std::vector<std::string>{"A", "\x1b", ""} &&
                    s.console_behind == "\x1b";
         }},
    };
    for (const auto &c : cases) {
        std::vector<std::string> warnings;
        // The directory has to agree with the "/d/p.txt" that the program row expects.
        const Scenario s = vconsole::parse_scenario(c.text, "/d", warnings);
        EXPECT_TRUE(c.check(s)) << c.text;
        EXPECT_TRUE(warnings.empty()) << c.text;
    }
}

TEST(Scenario, UnusableLinesWarnAndAreIgnored) {
    // One character over the limit: a descriptor's length byte covers 2 + 2 * 126 = 254 bytes, but
    // 127 characters would need 256. The string is a named variable because the table keeps only
    // its c_str() pointer, which must stay valid through the loop.
    const std::string too_long_serial = "adapters " + std::string(127, 'S');
    const struct {
        const char *text;
        const char *warning;
    } cases[] = {
        {"latency_ms 5\nfrobnicate 1",
         "vconsole: unknown scenario key frobnicate (scenario line 2), ignored"},
        {"open_fails 0",
         "vconsole: bad value for scenario key open_fails (scenario line 1), ignored"},
        {"restart_ms -1",
         "vconsole: bad value for scenario key restart_ms (scenario line 1), ignored"},
        {"vram_window maybe",
         "vconsole: bad value for scenario key vram_window (scenario line 1), ignored"},
        {"program \"x", "vconsole: unterminated string (scenario line 1), ignored"},
        {"adapters", "vconsole: bad value for scenario key adapters (scenario line 1), ignored"},
        {"adapters 1 2 3 4 5 6 7 8 9",
         "vconsole: bad value for scenario key adapters (scenario line 1), ignored"},
        // A string descriptor holds 126 characters.
        {too_long_serial.c_str(),
         "vconsole: bad value for scenario key adapters (scenario line 1), ignored"},
        {"adapters A B\nconsole_behind C",
         "vconsole: console_behind names no adapter that is plugged in, ignored"},
        // A packet must fit the chip's buffers; a full-speed frame holds at most 19.
        {"fifo_to_host 61",
         "vconsole: bad value for scenario key fifo_to_host (scenario line 1), ignored"},
        {"fifo_to_console 63",
         "vconsole: bad value for scenario key fifo_to_console (scenario line 1), ignored"},
        {"packets_per_frame 20",
         "vconsole: bad value for scenario key packets_per_frame (scenario line 1), ignored"},
        {"console_rate 0",
         "vconsole: bad value for scenario key console_rate (scenario line 1), ignored"},
        {"packets later",
         "vconsole: bad value for scenario key packets (scenario line 1), ignored"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> warnings;
        vconsole::parse_scenario(c.text, "/d", warnings);
        // ASSERT rather than EXPECT, since warnings[0] below must exist. A failure here ends the
        // test, so later rows do not run.
        ASSERT_EQ(warnings.size(), 1u) << c.text;
        EXPECT_EQ(warnings[0], c.warning);
    }
}

// Ten lines make seven steps, because data, data_hex and data_pattern belong to the request before
// them and are not steps themselves.
TEST(ProgramScript, StepsRequestsAndData) {
    std::vector<std::string> warnings;
    const vconsole::Program p = vconsole::parse_program("text \"a\\tb\\x41\\0\\\"\"  # comment\n"
                                                        "hex 10 ff 0x00\n"
                                                        "pause 5\n"
                                                        "request W 3 -2 damage_block 2 short 4\n"
                                                        "data \"xy\\0\"\n"
                                                        "data_hex 01 02\n"
                                                        "request R 0x10 5 nodata bad_crc\n"
                                                        "data_pattern\n"
                                                        "request O 1 2 split 0 stall 7\n"
                                                        "end\n",
                                                        warnings);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(p.steps.size(), 7u);
    EXPECT_EQ(p.steps[6].kind, vconsole::Step::Kind::end);
    // The \0 is kept as a byte in the middle of the text, and the escaped quote does not close the
    // string.
    EXPECT_EQ(p.steps[0].bytes, (std::vector<std::uint8_t>{'a', '\t', 'b', 'A', 0, '"'}));
    // Bare digits are read as hexadecimal, so "10" is 0x10 and not ten.
    EXPECT_EQ(p.steps[1].bytes, (std::vector<std::uint8_t>{0x10, 0xFF, 0x00}));
    EXPECT_EQ(p.steps[2].kind, vconsole::Step::Kind::pause);
    EXPECT_EQ(p.steps[2].pauses, 5u);
    const vconsole::Request &w = p.steps[3].request;
    EXPECT_EQ(w.code, 'W');
    // A negative parameter wraps to 32 bits: -2 becomes 2^32 - 2.
    EXPECT_EQ(w.p2, 0xFFFFFFFEu);
    EXPECT_EQ(w.damage_block, 2u);
    EXPECT_EQ(w.short_frame, 4u);
    EXPECT_FALSE(w.split_frame);
    // Zero is a real split point: the count leaves out the leading 0x10, as "split 3" puts four
    // bytes on the wire in program_test.cpp.
    EXPECT_EQ(p.steps[5].request.split_frame, 0u);
    EXPECT_EQ(p.steps[5].request.stall, 7u);
    EXPECT_FALSE(w.stall);
    // Both data lines add to the same request, in file order.
    EXPECT_EQ(w.data, (std::vector<std::uint8_t>{'x', 'y', 0, 1, 2}));
    const vconsole::Request &r = p.steps[4].request;
    EXPECT_EQ(r.p1, 16u);
    // The data_pattern line stores no bytes in the request, so data stays empty.
    EXPECT_TRUE(r.nodata && r.bad_crc && r.data.empty());
    // Index 40 is past the first wrap: 40 * 7 + 3 = 283, which leaves 27. Up to index 36 (255) a
    // missing wrap would not show.
    EXPECT_EQ(vconsole::data_pattern_byte(40), (40 * 7 + 3) % 256);
}

// Data with no request before it has nothing to attach to. Text may not hold 0x10, the byte that
// leads a request on the wire, though a hex line may. A frame is ten bytes after that lead byte,
// so "split 10" would leave no second part.
TEST(ProgramScript, BadLinesWarnAndAreSkipped) {
    const char *bad[] = {"data \"x\"",
                         "text \"\\x10\"",
                         "request O 1",
                         "request O 1 2 sideways",
                         "request O 1 2 split 10",
                         "request O 1 2 split 3 short 3",
                         "request W 1 2 stall",
                         "request W 1 2 stall -1",
                         "pause 0",
                         "pause 2 3",
                         "hex 4g",
                         "wiggle"};
    for (const char *line : bad) {
        // Fresh for each line, so the count below belongs to this line alone.
        std::vector<std::string> warnings;
        const vconsole::Program p = vconsole::parse_program(line, warnings);
        EXPECT_TRUE(p.steps.empty()) << line;
        ASSERT_EQ(warnings.size(), 1u) << line;
        // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
        // rest of the wording free.
        EXPECT_EQ(warnings[0].rfind("vconsole: program line 1: ", 0), 0u) << warnings[0];
    }
}

} // namespace
