// Peek and poke through the shipped binary: the dump against hexdump's, values, writes that
// land byte for byte, addresses by symbol, and what is refused before anything is sent.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli/both_transports.h"

namespace {

// ELF_TEST_DIR and the file name join as adjacent literals, so the macro must expand to a string
// literal. The tests that look up names pass these paths to --symbols or -f, and compare against
// the addresses below, which must match what the files hold.
const std::string SYMBOLS = ELF_TEST_DIR "/two_segments.elf";
const std::string HEX_NAMED = ELF_TEST_DIR "/two_segments_hex_name.elf";
// Where two_segments.elf puts its symbols (its linker script and program.c).
constexpr uint32_t TABLE = 0x80013000; // unsigned char table[300]
// Directly after the table: 0x80013000 + 300 is 0x8001312C.
constexpr uint32_t COUNTER = 0x8001312C;
constexpr uint32_t START = 0x80010000; // _start
// Lies 0x20 bytes inside the table, and its name is also a valid hex number, so looking it up
// shows which reading wins.
constexpr uint32_t BEEF = 0x80013020;  // added by objcopy, no size

// RAM with `bytes` at `address`, zeros around them.
std::vector<uint8_t> ram_with(uint32_t address, const std::vector<uint8_t> &bytes) {
    // The vector starts zeroed and covers the console's 2 MiB, so an empty `bytes` gives RAM that
    // is zero throughout.
    std::vector<uint8_t> ram(2 * 1024 * 1024);
    // The copy does not grow the vector: `bytes` must end within the 2 MiB counted from the
    // address's offset.
    std::copy(bytes.begin(), bytes.end(), ram.begin() + static_cast<long>(ram_offset(address)));
    return ram;
}

// What `hexdump -C -v` prints for `bytes`, its offsets counted from `address` and its
// closing offset line left out.
std::string hexdump_of(const std::vector<uint8_t> &bytes, uint32_t address) {
    host_dir host;
    write_file(host.file("bytes"), bytes);
    // -v makes hexdump print repeated rows in full instead of folding them into a "*", which the
    // line-by-line rewrite below could not turn back into rows.
    FILE *pipe = popen(("hexdump -C -v " + host.file("bytes")).c_str(), "r");
    std::string raw;
    char chunk[4096];
    // fread returns 0 at the end of the pipe, which ends the loop; a short chunk before that is
    // appended with its own length.
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        raw.append(chunk, n);
    // A hexdump that is missing or fails ends with a nonzero status, so the test reports that here
    // instead of just comparing against an empty dump.
    EXPECT_EQ(pclose(pipe), 0);
    std::string dump;
    // Each row ends in a newline, so `at` steps from one row's start to the next. Empty input
    // gives no rows and an empty dump.
    for (size_t at = 0; at < raw.size();) {
        const size_t end = raw.find('\n', at);
        const std::string line = raw.substr(at, end - at);
        at = end + 1;
        // The closing line is the bare 8-digit offset, such as 00000040 after 64 bytes; rows that
        // carry data are longer.
        if (line.size() <= 8) continue; // the closing offset
        char offset[16];
        // hexdump counts from zero in hex, so the row offset is parsed in base 16 and moved up by
        // the address: 00000010 with address 0x8001FF00 becomes 8001ff10.
        snprintf(offset, sizeof offset, "%08x",
                 address + static_cast<uint32_t>(std::stoul(line.substr(0, 8), nullptr, 16)));
        // What follows the 8 digits, the spacing, the hex columns and the text column, is kept
        // untouched.
        dump += offset + line.substr(8) + "\n";
    }
    return dump;
}

// The empty subclass gives the parameterised tests here a suite name of their own, apart from
// other suites built on the same base.
class InspectThrough : public through_transports {};
RUN_THROUGH_BOTH_TRANSPORTS(InspectThrough);

TEST_P(InspectThrough, PeekPrintsWhatHexdumpPrints) {
    const uint32_t address = 0x8001FF00;
    const auto bytes = test_pattern(64, 7);
    // The counts sit around hexdump's 16-byte row: 15 leaves a row short, 16 fills it, 17 starts a
    // second row with one byte.
    for (size_t count : {1, 15, 16, 17, 64}) {
        SCOPED_TRACE(count);
        console_dir console;
        console.write("ram.bin", ram_with(address, bytes));
        const auto run =
            run_via({"-q", "--peek", "0x8001ff00", "-s", std::to_string(count)}, console);
        EXPECT_EQ(run.status, 0);
        // The longest read ends before 0x8001FF40, below the 0x80020000 where the VRAM warning
        // starts, so nothing is due on stderr.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, hexdump_of(slice(bytes, 0, count), address));
    }
}

// The link's options and the record of the run serve peek and poke as any operation.
TEST_P(InspectThrough, LinkOptionsAndTheRunsRecord) {
    const auto bytes = test_pattern(40, 2);
    // The first element spells out its type because the loop deduces the list's element type from
    // it; the bare braces after it could not supply one.
    for (const std::vector<std::string> &link :
         {std::vector<std::string>{"--fast"}, {"--timeout", "700"}, {"--latency", "2"}}) {
        SCOPED_TRACE(joined(link));
        console_dir console;
        host_dir host;
        // RAM starts as zeros, so the pattern the peek finds later can have come from the poke
        // alone. Both runs use this one console, and the second reads what the first left.
        console.write("ram.bin", ram_with(0x80180000, {}));
        auto poke = link;
        poke.insert(poke.end(), {"--poke", "0x80180000=" + to_hex(bytes), "--verify", "--log",
                                 host.file("run.log")});
        ASSERT_EQ(run_via(poke, console).status, 0);
        auto peek = link;
        peek.insert(peek.end(), {"-q", "--peek", "0x80180000", "-s", "40"});
        const auto run = run_via(peek, console);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, hexdump_of(bytes, 0x80180000));
        // --log was passed to the poke and not to the peek, so the record read here is the poke's.
        const auto log = read_file(host.file("run.log"));
        EXPECT_NE(std::string(log.begin(), log.end()).find("outcome poke: done"),
                  std::string::npos);
    }
}

// The frame number in refuse_frame counts from 1. With the first frame refused, the peek has
// printed what it is about to read and then the error, with no dump row between them.
TEST(Inspect, ALinkFailurePrintsNoDumpAndWritesNoFurther) {
    console_dir console;
    console.scenario("refuse_frame 1\n");
    const auto peek = run_ferrule({"--peek", "0x80100000", "-s", "16"}, console);
    EXPECT_EQ(peek.status, 1);
    EXPECT_EQ(peek.out, banner() + "Peeking 16 bytes at 0x80100000...\n\nUSB error.\n");
    // The second poke's frame is refused: the first stays written, the third is not sent.
    console_dir second;
    second.write("ram.bin", ram_with(0x80100000, {}));
    second.scenario("refuse_frame 2\n");
    const auto poke = run_ferrule(
        {"--poke", "0x80100000=11", "--poke", "0x80100001=22", "--poke", "0x80100002=33"}, second);
    EXPECT_EQ(poke.status, 1);
    EXPECT_EQ(slice(second.read("ram.bin"), 0x100000, 3), (std::vector<uint8_t>{0x11, 0, 0}));
    // One frame per poke: the refused second one still counts as sent, and a third would show that
    // the run went on after the failure.
    EXPECT_EQ(frames_sent(second).size(), 2u);
}

// Values are read little-endian and printed at the full width of their type: bytes 78 56 34 12
// give 0x12345678 as u32, but 0x5678 and 0x1234 as u16. An address without 0x is still hex, and
// rows keep the address as it was given: 0xa001fff3 reaches the same RAM as 0x8001fff3, the fourth
// byte, 0x12. The cases can share one console because a peek changes nothing.
TEST(Inspect, PeekSaysWhatItReadsAndPrintsValues) {
    console_dir console;
    console.write("ram.bin",
                  ram_with(0x8001FFF0, {0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE}));
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--peek", "0x8001fff0", "-s", "8", "--as", "u32"},
         banner() + "Peeking 8 bytes at 0x8001FFF0...\n" + progress_lines(8) +
             "0x8001fff0: 0x12345678\n0x8001fff4: 0xdeadbeef\n"},
        {{"-q", "--as", "u16", "--peek", "8001fff0", "-s", "6"},
         "0x8001fff0: 0x5678\n0x8001fff2: 0x1234\n0x8001fff4: 0xbeef\n"},
        {{"-q", "--peek", "0xa001fff3", "-s", "2", "--as", "u8"},
         "0xa001fff3: 0x12\n0xa001fff4: 0xef\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
    }
}

// The three addresses use different prefixes for the same 2 MiB, so they land at offsets 0x180000,
// 0x180010 and 0x180020. Decimal values work beside hex: 305419896 is 0x12345678, stored as 78 56
// 34 12.
TEST_P(InspectThrough, PokesLandByteForByte) {
    console_dir console;
    const auto before = test_pattern(2 * 1024 * 1024, 3);
    console.write("ram.bin", before);
    // --as is the line's: every value is a u32.
    const auto run = run_via({"--poke", "0x80180000=0xdeadbeef", "--poke", "0x00180010=305419896",
                              "--poke", "0xA0180020=65535", "--as", "u32", "--verify"},
                             console);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Poked 0x80180000: ef be ad de\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Poked 0x180010: 78 56 34 12\n"), std::string::npos) << run.out;
    // RAM was filled with a pattern, not zeros, so the two zero bytes of 65535 as a u32 must
    // really be written, and a stray write elsewhere shows in the comparison of the whole RAM.
    auto expected = before;
    const std::pair<size_t, std::vector<uint8_t>> writes[] = {
        {0x180000, {0xEF, 0xBE, 0xAD, 0xDE}},
        {0x180010, {0x78, 0x56, 0x34, 0x12}},
        {0x180020, {0xFF, 0xFF, 0x00, 0x00}},
    };
    for (const auto &[offset, bytes] : writes)
        std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<long>(offset));
    EXPECT_TRUE(console.read("ram.bin") == expected);
}

// Without --as the value is a run of bytes stored in the order written, not a number to be
// reversed. An odd address and an odd length show that neither is rounded to a word.
TEST(Inspect, PokesInHexPairsKeepTheirLength) {
    console_dir console;
    const auto before = test_pattern(2 * 1024 * 1024, 5);
    console.write("ram.bin", before);
    const auto run = run_ferrule({"--poke", "0x80100001=0102030405"}, console);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner() + progress_lines(5) + "Poked 0x80100001: 01 02 03 04 05\n");
    auto expected = before;
    for (size_t i = 0; i < 5; ++i)
        expected[0x100001 + i] = static_cast<uint8_t>(i + 1);
    EXPECT_TRUE(console.read("ram.bin") == expected);
}

// The limits are tested one step past the edge: 256 for a u8, 0x10000 for a u16, 4294967296 for a
// u32. RAM ends at 0x80200000, so 3 bytes at 0x801FFFFE run one over, as do 65 at 0x801FFFC0,
// where 64 would fit.
TEST(Inspect, BadPokesAndPeeksAreRefusedBeforeAnythingIsSent) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--poke", "0x80100000=abc"}, "Wrong value 'abc' for --poke"},
        {{"--poke", "0x80100000="}, "Wrong value '' for --poke"},
        {{"--poke", "0x80100000=zz"}, "Wrong value 'zz' for --poke"},
        {{"--poke", "0x80100000=256", "--as", "u8"}, "Wrong value '256' for --poke: a u8"},
        {{"--poke", "0x80100000=0x10000", "--as", "u16"}, "Wrong value '0x10000'"},
        {{"--poke", "0x80100000=4294967296", "--as", "u32"}, "Wrong value '4294967296'"},
        {{"--poke", "0x80100000=-1", "--as", "u32"}, "Wrong value '-1'"},
        {{"--poke", "deadbeef"}, "Wrong poke 'deadbeef'"},
        {{"--poke", "0x801ffffe=aabbcc"},
         "--poke: 3 bytes at 0x801FFFFE do not lie in console RAM"},
        {{"--peek", "0x1f801810", "-s", "4"},
         "--peek: 4 bytes at 0x1F801810 do not lie in console RAM"},
        {{"--peek", "0x801fffc0", "-s", "65"}, "--peek: 65 bytes at 0x801FFFC0 do not lie"},
        {{"--peek", "0x80100000", "-s", "6", "--as", "u32"},
         "--peek: 6 bytes are no whole number of u32"},
        {{"--peek", "zz!"}, "Wrong address 'zz!' for --peek"},
        {{"--as", "u64", "--peek", "0x80100000"}, "Wrong width 'u64'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        console_dir console;
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_TRUE(adapter_ops(console).empty());
    }
}

// The read covers 0x8001FFFE to 0x80020001, so the warning names just the last two bytes. It goes
// to stderr even with -q, and the status stays 0.
TEST(Inspect, WarnsWhereTheMonitorReadsVram) {
    console_dir console;
    const auto run = run_ferrule({"-q", "--peek", "0x8001fffe", "-s", "4"}, console);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "ferrule: 0x80020000 to 0x80020001 hold VRAM: the monitor reads back VRAM there, not "
              "RAM\n");
}

TEST(Inspect, AddressesByName) {
    const auto bytes = test_pattern(0x400, 9);
    const struct {
        std::vector<std::string> args;
        uint32_t address;
        size_t count;
    } cases[] = {
        {{"--peek", "table", "--symbols", SYMBOLS}, TABLE, 300}, // the array's own size
        {{"--peek", "table+16", "-s", "8", "-f", SYMBOLS}, TABLE + 16, 8},
        {{"--peek", "counter-0x10", "-s", "4", "-f", SYMBOLS}, COUNTER - 0x10, 4},
        {{"--peek", "_start", "-s", "4", "-f", SYMBOLS}, START, 4},
        {{"--peek", "beef", "--symbols", HEX_NAMED}, BEEF, 64}, // a symbol first, no size
        {{"--peek", "0x8001beef", "-s", "2", "--symbols", HEX_NAMED}, 0x8001BEEF, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        console_dir console;
        // The pattern fills 0x80013000 to 0x800133FF, which holds the table and the counter;
        // _start and 0x8001BEEF lie outside it and must read as zeros.
        console.write("ram.bin", ram_with(0x80013000, bytes));
        auto args = c.args;
        args.insert(args.begin(), "-q");
        const auto run = run_ferrule(args, console);
        EXPECT_EQ(run.status, 0) << run.out;
        std::vector<uint8_t> expected(c.count);
        for (size_t i = 0; i < c.count; ++i) {
            const uint32_t at = c.address + static_cast<uint32_t>(i);
            // Inside the window the expected byte comes from the pattern, elsewhere it is 0. For
            // counter-0x10 the first byte is at 0x8001311C, so it is bytes[0x11C].
            expected[i] = at >= 0x80013000 && at < 0x80013400 ? bytes[at - 0x80013000] : 0;
        }
        EXPECT_EQ(run.out, hexdump_of(expected, c.address));
    }
}

// The upload runs on the RAM the poke left, so one final image shows both writes. Names serve -a
// as well as --poke, and table+2 is an offset in bytes.
TEST(Inspect, NamesReachPokesAndUploads) {
    console_dir console;
    host_dir host;
    write_file(host.file("two.bin"), {0xAA, 0xBB});
    ASSERT_EQ(
        run_ferrule({"--poke", "counter=0x11223344", "--as", "u32", "--symbols", SYMBOLS}, console)
            .status,
        0);
    ASSERT_EQ(run_ferrule({"-u", "-f", host.file("two.bin"), "-a", "table+2", "--symbols", SYMBOLS},
                          console)
                  .status,
              0);
    const auto ram = console.read("ram.bin");
    EXPECT_EQ(slice(ram, ram_offset(COUNTER), 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(slice(ram, ram_offset(TABLE + 2), 2), (std::vector<uint8_t>{0xAA, 0xBB}));
}

TEST(Inspect, UnknownNamesAreRefusedWithTheNearest) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--peek", "tabel", "-f", SYMBOLS},
         "Unknown symbol 'tabel' for --peek in '" + SYMBOLS + "'; nearest: table, _gp, _start\n"},
        {{"--poke", "countr=00", "--symbols", SYMBOLS},
         "Unknown symbol 'countr' for --poke in '" + SYMBOLS +
             "'; nearest: counter, _start, _gp\n"},
        {{"--peek", "table"},
         "Unknown symbol 'table' for --peek: no symbols to look it up in (--symbols FILE, or an "
         "ELF file named by -f)\n"},
        {{"--peek", "table", "--symbols", MAKE_SAMPLE_EXE},
         "Unable to read symbols from '" MAKE_SAMPLE_EXE
         "': not a 32-bit little-endian ELF file\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        console_dir console;
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.status, 2);
        // The whole output is compared, so the order of the suggested names matters, and no usage
        // text may follow although the status is 2.
        EXPECT_EQ(run.out, banner() + c.out);
        EXPECT_TRUE(adapter_ops(console).empty());
    }
}

} // namespace
