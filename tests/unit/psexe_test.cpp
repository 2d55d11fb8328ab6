// The PS-EXE reader: what it takes from the header and where it draws each line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exe/psexe.h"
#include "support/psexe_file.h"

using namespace ferrule;

namespace {

// Gives the verdict alone, for tests that do not look at the fields. The psexe filled in here is
// dropped on return.
psexe_verdict verdict_of(const std::vector<uint8_t> &file) {
    psexe exe;
    return read_psexe(file.data(), file.size(), exe);
}

TEST(Psexe, TakesLoadAddressSizesBodyAndExecInfo) {
    // The body of 3000 bytes and the text size of 2500 differ on purpose, so that a reader mixing
    // them up would fail.
    const auto file = make_psexe(0x80012340, 3000, 2500);
    psexe exe;
    ASSERT_EQ(read_psexe(file.data(), file.size(), exe), PSEXE_OK);
    EXPECT_EQ(exe.load_address, 0x80012340u);
    EXPECT_EQ(exe.text_size, 2500u);
    // The body begins right after the 2048-byte header. Like exec_info it points into the file's
    // own bytes, so the buffer has to outlive the psexe.
    EXPECT_EQ(exe.body, file.data() + 2048);
    EXPECT_EQ(exe.body_size, 3000u);
    EXPECT_EQ(exe.exec_info, file.data() + 16);
}

// RAM is 2 MiB, seen at 0, 0x80000000 and 0xA0000000. The end is exclusive, so one byte at
// 0x801FFFFF fits and two do not. The load address is judged by itself, even for an empty body:
// 0x80200000 is refused with nothing to load.
TEST(Psexe, LoadRangeMustLieInOneViewOfRam) {
    const struct {
        uint32_t load;
        size_t body;
        psexe_verdict verdict;
    } cases[] = {
        {0x80000000, 0x200000, PSEXE_OK},
        {0x80000000, 0x200001, PSEXE_BODY_PAST_RAM},
        {0x801FFFFF, 1, PSEXE_OK},
        {0x801FFFFF, 2, PSEXE_BODY_PAST_RAM},
        {0x801FFFFF, 0, PSEXE_OK},
        {0x80200000, 0, PSEXE_LOAD_OUTSIDE_RAM},
        {0x7FFFFFFC, 4, PSEXE_LOAD_OUTSIDE_RAM},
        {0x00000000, 16, PSEXE_OK},
        {0x001FFFF0, 16, PSEXE_OK},
        {0x001FFFF0, 17, PSEXE_BODY_PAST_RAM},
        {0x00200000, 16, PSEXE_LOAD_OUTSIDE_RAM},
        {0xA0000000, 16, PSEXE_OK},
        {0xA01FFFF0, 17, PSEXE_BODY_PAST_RAM},
        {0x9FFFFFF0, 16, PSEXE_LOAD_OUTSIDE_RAM},
        {0xA0200000, 16, PSEXE_LOAD_OUTSIDE_RAM},
        {0x1F800000, 16, PSEXE_LOAD_OUTSIDE_RAM}, // the scratchpad
        {0xBFC00000, 16, PSEXE_LOAD_OUTSIDE_RAM}, // the BIOS ROM
        {0xFFFFFFF0, 32, PSEXE_LOAD_OUTSIDE_RAM},
    };
    for (const auto &c : cases) {
        // A text size of 0 cannot exceed the body, so only the address rules decide.
        EXPECT_EQ(verdict_of(make_psexe(c.load, c.body, 0)), c.verdict)
            << std::hex << c.load << " + " << c.body;
    }
}

TEST(Psexe, RefusesWhatIsNotAWholePsExe) {
    auto misspelt = make_psexe(0x80010000, 16, 16);
    // Index 3 is the X of the signature.
    misspelt[3] = 'x'; // "PS-x EXE"
    auto elf = make_psexe(0x80010000, 16, 16);
    const uint8_t elf_magic[] = {0x7F, 'E', 'L', 'F'};
    std::copy(std::begin(elf_magic), std::end(elf_magic), elf.begin());
    auto header_too_short = make_psexe(0x80010000, 0, 0);
    // A file without a body is just the header, so this leaves 2047 bytes.
    header_too_short.pop_back();
    // A body longer than its text size is accepted, a shorter one is not. For 0xFFFFFFFF, adding
    // the 2048-byte header in 32 bits would wrap to 2047 and look as if it fitted.
    const struct {
        const char *what;
        std::vector<uint8_t> file;
        psexe_verdict verdict;
    } cases[] = {
        {"empty", {}, PSEXE_TOO_SHORT},
        {"header cut at 2047 bytes", header_too_short, PSEXE_TOO_SHORT},
        {"header alone", make_psexe(0x80010000, 0, 0), PSEXE_OK},
        {"misspelt signature", misspelt, PSEXE_NO_SIGNATURE},
        {"ELF", elf, PSEXE_ELF},
        {"body one byte short of its text size", make_psexe(0x80010000, 2047, 2048),
         PSEXE_BODY_CUT_SHORT},
        {"body of exactly its text size", make_psexe(0x80010000, 2048, 2048), PSEXE_OK},
        {"body beyond its text size", make_psexe(0x80010000, 2049, 2048), PSEXE_OK},
        {"text size past 4 GiB's worth", make_psexe(0x80010000, 16, 0xFFFFFFFF),
         PSEXE_BODY_CUT_SHORT},
    };
    for (const auto &c : cases)
        EXPECT_EQ(verdict_of(c.file), c.verdict) << c.what;
}

} // namespace
