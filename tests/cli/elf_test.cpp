// ELF executables given to -e, through the shipped binary: real ones, linked by
// Debian's MIPS cross toolchain (tests/elf). What reaches the console is checked
// against objcopy's binary image of the same file and against its symbols from nm;
// --exe writes the same PS-EXE without touching the adapter.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "cli/cli_test_util.h"

namespace {

const std::string TWO_SEGMENTS = ELF_TEST_DIR "/two_segments.elf";
const std::string DEFAULT_LAYOUT = ELF_TEST_DIR "/default_layout.elf";
const std::string OBJECT_FILE = ELF_TEST_DIR "/program.o";
const std::string LOAD_ADDRESS = ELF_TEST_DIR "/load_address.elf";
const std::string OVERLAY = ELF_TEST_DIR "/overlay.elf";
const std::string TOO_LARGE = ELF_TEST_DIR "/too_large.elf";
const std::string ODD_ENTRY = ELF_TEST_DIR "/odd_entry.elf";
const std::string SMALL_DATA = ELF_TEST_DIR "/small_data.elf";
const std::string SMALL_DATA_STRIPPED = ELF_TEST_DIR "/small_data_stripped.elf";
const std::string SMALL_DATA_FAR_GP = ELF_TEST_DIR "/small_data_far_gp.elf";

std::string elf_base(const std::string &elf) {
    return elf.substr(0, elf.size() - 4);
}

uint32_t le32(const std::vector<uint8_t> &bytes, size_t offset) {
    return bytes[offset] | (uint32_t{bytes[offset + 1]} << 8) |
           (uint32_t{bytes[offset + 2]} << 16) | (uint32_t{bytes[offset + 3]} << 24);
}

// The symbols nm listed for a test program; nm writes MIPS addresses sign-extended to
// 64 bits.
std::map<std::string, uint32_t> symbols_of(const std::string &elf) {
    std::ifstream in(elf_base(elf) + ".nm");
    std::map<std::string, uint32_t> symbols;
    std::string address, type, name;
    while (in >> address >> type >> name)
        symbols[name] = static_cast<uint32_t>(std::stoull(address, nullptr, 16));
    return symbols;
}

// What the PS-EXE made of two_segments.elf must hold: objcopy's image of the file,
// padded to whole sectors, as the body, and a header that says where it goes, where it
// starts, its $gp and its BSS (from the end of .data to the end of .bss).
struct expected_exe {
    std::vector<uint8_t> body;
    std::vector<uint8_t> exec_info; // header bytes 16 to 75
    uint32_t load_address;
};

expected_exe expected_two_segments() {
    auto symbols = symbols_of(TWO_SEGMENTS);
    expected_exe exe;
    exe.body = read_file(ELF_TEST_DIR "/two_segments.bin");
    EXPECT_GT(exe.body.size(), 0x3000u) << "the data segment lies 0x3000 bytes up";
    exe.body.resize((exe.body.size() + 2047) / 2048 * 2048, 0);
    exe.load_address = symbols["__text_start"];
    exe.exec_info.resize(60);
    put_le32(exe.exec_info, 0, symbols["_start"]);
    put_le32(exe.exec_info, 4, symbols["_gp"]);
    put_le32(exe.exec_info, 8, symbols["__text_start"]);
    put_le32(exe.exec_info, 12, static_cast<uint32_t>(exe.body.size()));
    put_le32(exe.exec_info, 24, symbols["__data_end"]);
    put_le32(exe.exec_info, 28, symbols["__bss_end"] - symbols["__data_end"]);
    put_le32(exe.exec_info, 32, 0x801FFFF0);
    EXPECT_NE(symbols["_gp"], 0u);
    EXPECT_GT(symbols["__bss_end"], symbols["__data_end"]);
    return exe;
}

TEST(ElfRun, RunsAnElfAsThePsExeMadeFromIt) {
    const expected_exe exe = expected_two_segments();
    for (const auto &via : TRANSPORTS) {
        SCOPED_TRACE(via.name);
        console_dir console;
        console.scenario("", false);
        // RAM full of bytes that are not zero: the gap between the segments must be
        // written as zeros, not left as it was.
        const auto ram = test_pattern(0x200000, 9);
        console.write("ram.bin", ram);
        run_options options;
        options.through_usb = via.usb;
        const auto run = run_ferrule({"-e", "-f", TWO_SEGMENTS}, console, options);
        char upload[64];
        snprintf(upload, sizeof upload, "Uploading %zu bytes to 0x%X...\n", exe.body.size(),
                 exe.load_address);
        EXPECT_EQ(run.out, banner() + upload +
                               progress_lines(static_cast<uint32_t>(exe.body.size())) +
                               "\nExecuting...\n" + progress_lines(60));
        EXPECT_EQ(run.status, 0);
        const auto after = console.read("ram.bin");
        const size_t at = exe.load_address & 0x1FFFFF;
        EXPECT_EQ(slice(after, at, exe.body.size()), exe.body);
        EXPECT_EQ(slice(after, 0, at), slice(ram, 0, at)) << "written below the body";
        EXPECT_EQ(console.read("exec_header.bin"), exe.exec_info);
    }
}

// The body is made from the segments as it goes, and made again for --verify's
// read-back: both must be the PS-EXE's body.
TEST(ElfRun, VerifiesTheBodyItMakesFromTheSegments) {
    const expected_exe exe = expected_two_segments();
    console_dir console;
    console.scenario("", false);
    const auto run = run_ferrule({"-e", "-f", TWO_SEGMENTS, "--verify"}, console);
    char verified[64];
    snprintf(verified, sizeof verified, "Verified %zu bytes at 0x%X.\n", exe.body.size(),
             exe.load_address);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(verified), std::string::npos) << run.out;
    EXPECT_EQ(slice(console.read("ram.bin"), exe.load_address & 0x1FFFFF, exe.body.size()),
              exe.body);
}

// --exe writes the PS-EXE that -e runs, header and body, and leaves the adapter alone;
// a PS-EXE goes out as it came in.
TEST(ElfRun, ExeOptionWritesThePsExeWithoutTheAdapter) {
    const expected_exe exe = expected_two_segments();
    host_dir host;
    const auto psexe = make_psexe(0x80020000, 3000, 3000);
    write_file(host.file("given.exe"), psexe);
    const struct {
        std::string input;
        size_t size;
        uint32_t load;
    } cases[] = {
        {TWO_SEGMENTS, 2048 + exe.body.size(), exe.load_address},
        {host.file("given.exe"), psexe.size(), 0x80020000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        console_dir console;
        console.scenario("");
        const std::string out = host.file("out.exe");
        std::remove(out.c_str());
        const auto run = run_ferrule({"-e", "-f", c.input, "--exe", out}, console);
        EXPECT_EQ(run.out,
                  banner() + "Wrote '" + out + "': a PS-EXE of " + std::to_string(c.size) +
                      " bytes, " + std::to_string(c.size - 2048) + " of them loading at 0x" +
                      (std::stringstream() << std::uppercase << std::hex << c.load).str() + "\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(adapter_ops(console).empty());
        const auto written = read_file(out);
        if (c.input == TWO_SEGMENTS) {
            ASSERT_EQ(written.size(), c.size);
            EXPECT_EQ(std::string(written.begin(), written.begin() + 8), "PS-X EXE");
            EXPECT_EQ(slice(written, 16, 60), exe.exec_info);
            EXPECT_EQ(slice(written, 2048, exe.body.size()), exe.body);
            EXPECT_EQ(le32(written, 76), 0u);
        } else {
            EXPECT_EQ(written, psexe);
        }
    }
}

// Runs `ferrule -e -f elf --exe OUT` and returns what it wrote.
std::vector<uint8_t> made_exe(const std::string &elf, const host_dir &host, run_result &run) {
    console_dir console;
    console.scenario("");
    const std::string out = host.file("made.exe");
    std::remove(out.c_str());
    run = run_ferrule({"-e", "-f", elf, "--exe", out}, console);
    EXPECT_TRUE(adapter_ops(console).empty());
    return std::filesystem::exists(out) ? read_file(out) : std::vector<uint8_t>{};
}

// The body holds each segment where it is loaded, not where it runs, as objcopy's image
// does: .data placed with AT() right behind the code, overlays one behind the other.
// The program starts at its entry point and clears its BSS where it runs.
TEST(ElfRun, LaysOutTheBodyByLoadAddressAsObjcopyDoes) {
    for (const std::string &elf : {LOAD_ADDRESS, OVERLAY}) {
        SCOPED_TRACE(elf);
        auto symbols = symbols_of(elf);
        auto body = read_file(elf_base(elf) + ".bin");
        ASSERT_LT(body.size(), 0x8000u) << "objcopy's image runs to where the data is used";
        body.resize((body.size() + 2047) / 2048 * 2048, 0);
        host_dir host;
        run_result run;
        const auto written = made_exe(elf, host, run);
        EXPECT_EQ(run.status, 0) << run.out;
        ASSERT_EQ(written.size(), 2048 + body.size());
        EXPECT_EQ(le32(written, 16), symbols["_start"]);
        EXPECT_EQ(le32(written, 24), symbols["__text_start"]);
        EXPECT_EQ(le32(written, 28), body.size());
        EXPECT_EQ(slice(written, 2048, body.size()), body);
        if (elf == LOAD_ADDRESS) {
            EXPECT_EQ(le32(written, 40), symbols["__data_end"]);
            EXPECT_EQ(le32(written, 44), symbols["__bss_end"] - symbols["__data_end"]);
        }
    }
}

// An ELF file is read by its headers and its segments: one that is mostly a hole, larger
// than any file -e would read whole, makes the same PS-EXE as the program alone.
TEST(ElfRun, LargeSparseElfIsReadByItsSegments) {
    host_dir host;
    run_result run;
    const auto expected = made_exe(TWO_SEGMENTS, host, run);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string sparse = host.file("sparse.elf");
    std::filesystem::copy_file(TWO_SEGMENTS, sparse);
    std::filesystem::resize_file(sparse, uintmax_t{3} << 30);
    const auto written = made_exe(sparse, host, run);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(written, expected);
}

// Code compiled with small data reaches it through $gp, which starts as _gp: a program
// with small data and no _gp, or one out of its reach, runs, with a warning.
TEST(ElfRun, WarnsWhenSmallDataIsOutOfGpsReach) {
    const struct {
        std::string elf;
        std::string warning;
    } cases[] = {
        {SMALL_DATA, ""},
        {SMALL_DATA_STRIPPED, "has small-data section .sdata at 0x%08X but no _gp symbol "
                              "(stripped, or its symbol table damaged): $gp starts at 0 and "
                              "the program's $gp-relative accesses miss it\n"},
        {SMALL_DATA_FAR_GP, "has _gp at 0x80180000, out of reach of its small-data section "
                            ".sdata at 0x%08X to 0x%08X ($gp reaches 32 KiB either way): the "
                            "program's $gp-relative accesses miss it\n"},
    };
    auto symbols = symbols_of(SMALL_DATA);
    const uint32_t sdata = symbols["counter"];
    ASSERT_NE(sdata, 0u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.elf);
        host_dir host;
        run_result run;
        const auto written = made_exe(c.elf, host, run);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_FALSE(written.empty());
        char warning[400] = "";
        if (!c.warning.empty())
            snprintf(warning, sizeof warning, ("ferrule: '" + c.elf + "' " + c.warning).c_str(),
                     sdata, sdata + 3);
        EXPECT_EQ(run.err, warning);
    }
}

// Refused before the adapter is opened, with the file's name and the reason; the line
// was right, so no usage text follows.
TEST(ElfRun, RefusesWhatTheConsoleCannotRun) {
    host_dir host;
    // A big-endian MIPS executable: its header as one would have it.
    auto big_endian = read_file(TWO_SEGMENTS);
    big_endian[5] = 2;
    for (const size_t field : {16, 18})
        std::swap(big_endian[field], big_endian[field + 1]);
    write_file(host.file("big.elf"), big_endian);
    const struct {
        std::string path;
        std::vector<std::string> reasons;
    } cases[] = {
        {DEFAULT_LAYOUT,
         {"has loadable segment ", " at 0x00400000 to 0x", "holding .MIPS.abiflags .reginfo",
          "outside console RAM",
          "link it with a PS1 linker script, which keeps everything in RAM"}},
        {OBJECT_FILE, {"is an ELF file of type 1, not an executable: link it into one\n"}},
        {host.file("big.elf"),
         {"is an ELF file but not a 32-bit little-endian MIPS one (class 1, data 2, machine "
          "8): the console runs MIPS R3000 code\n"}},
        {ODD_ENTRY,
         {"has its entry point at 0x80010001, not a multiple of 4: MIPS code starts on a "
          "word boundary\n"}},
        {TOO_LARGE,
         {"is too large for console RAM: it takes ", " bytes from 0x80010000 to 0x803",
          ", console RAM 2097152 from 0x80000000 to 0x801FFFFF (segment 0 runs past its "
          "end)\n"}},
    };
    for (const auto &c : cases) {
        for (const std::vector<std::string> &more :
             {std::vector<std::string>{}, std::vector<std::string>{"--exe", host.file("o.exe")}}) {
            SCOPED_TRACE(c.path + (more.empty() ? "" : " --exe"));
            console_dir console;
            console.scenario("");
            std::vector<std::string> args = {"-e", "-f", c.path};
            args.insert(args.end(), more.begin(), more.end());
            const auto run = run_ferrule(args, console);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out.find(banner() + "File '" + c.path + "' "), 0u) << run.out;
            for (const auto &reason : c.reasons)
                EXPECT_NE(run.out.find(reason), std::string::npos) << reason << "\n" << run.out;
            // The hint about GNU ld's default layout goes with that layout alone.
            EXPECT_EQ(run.out.find("0x00400000") != std::string::npos, c.path == DEFAULT_LAYOUT);
            EXPECT_EQ(run.out.find("Usage:"), std::string::npos);
            EXPECT_TRUE(adapter_ops(console).empty());
            EXPECT_FALSE(std::filesystem::exists(host.file("o.exe")));
        }
    }
}

TEST(ElfRun, ExeOptionGoesWithExecuteAlone) {
    host_dir host;
    const std::string out = host.file("o.exe");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--exe", out, "-f", TWO_SEGMENTS},
         "Option --exe needs -e: it writes the PS-EXE that -e would run\n"},
        {{"-u", "-f", TWO_SEGMENTS, "--exe", out},
         "Option --exe needs -e: it writes the PS-EXE that -e would run\n"},
        {{"-e", "--exe", out}, "No file specified.\n"},
        {{"-r", "-e", "--exe", out},
         "Option --exe leaves the console alone: it does not go with -r or -c\n"},
        {{"-r", "-e", "-f", TWO_SEGMENTS, "--exe", out},
         "Option --exe leaves the console alone: it does not go with -r or -c\n"},
        // "-c" before a refusal enters the console, except with --exe.
        {{"-c", "-e", "-f", TWO_SEGMENTS, "--exe", out},
         "Option --exe leaves the console alone: it does not go with -r or -c\n"},
        {{"-c", "--exe", out, "-s", "0"}, "Wrong size '0'\n"},
        {{"-e", "-f", TWO_SEGMENTS, "--exe"}, "Option --exe needs a value after it\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        console_dir console;
        console.scenario("");
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.out, banner() + c.message + usage_text());
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(adapter_ops(console).empty());
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// --exe writes whole or not at all: where it cannot, the run is refused and leaves nothing.
TEST(ElfRun, ExeOptionThatCannotWriteFails) {
    host_dir host;
    const std::string out = host.file("missing/o.exe");
    console_dir console;
    console.scenario("");
    const auto run = run_ferrule({"-e", "-f", TWO_SEGMENTS, "--exe", out}, console);
    EXPECT_EQ(run.out.find(banner() + "Unable to write '" + out + "': "), 0u) << run.out;
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(adapter_ops(console).empty());
    EXPECT_FALSE(std::filesystem::exists(host.file("missing")));
}

} // namespace
