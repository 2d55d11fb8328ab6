// What -e runs and what it refuses, through the shipped binary: a file is run only when
// it is a PS-EXE whose body fits console RAM (or a MIPS ELF executable, tests/cli/elf_test.cpp),
// and a refusal sends nothing.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

// The start of an x86-64 Linux executable, padded past a PS-EXE header's size. Its
// entry point sits where a PS-EXE has its load address.
std::vector<uint8_t> x86_elf() {
    // The pattern fills whatever the assignments below leave alone. Class 2 and data 1 come from
    // bytes 4 and 5 of `ident`, and machine 62 is the 0x3E at offset 18; the refusal quotes all
    // three, so the expected text changes with them.
    auto elf = test_pattern(8192, 4);
    const std::vector<uint8_t> ident = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(ident.begin(), ident.end(), elf.begin());
    elf[16] = 2; // ET_EXEC
    elf[17] = 0;
    elf[18] = 0x3E; // EM_X86_64
    elf[19] = 0;
    put_le32(elf, 20, 1);
    put_le32(elf, 24, 0x00401000); // e_entry
    // The upper half of the 64-bit entry point, which would otherwise keep pattern bytes.
    put_le32(elf, 28, 0);
    return elf;
}

TEST(ExecuteChecks, RefusesWhatIsNotARunnablePsExe) {
    auto unsigned_exe = make_psexe(0x80010000, 2048, 2048);
    unsigned_exe[7] = 'X'; // "PS-X EXX"
    // The two overruns differ in size: 0x801FF800 + 4096 ends 2048 bytes past 0x80200000, while
    // 0xA01FFFFC + 8 ends only 4 past 0xA0200000.
    const struct {
        const char *what;
        std::vector<uint8_t> file;
        // What follows "File '<path>' " in the output, up to and including its newline.
        std::string reason;
    } cases[] = {
        {"no signature", unsigned_exe, "is not a PS-EXE: it does not begin with \"PS-X EXE\"\n"},
        {"x86 ELF", x86_elf(),
         "is an ELF file but not a 32-bit little-endian MIPS one (class 2, data 1, machine 62): "
         "the console runs MIPS R3000 code\n"},
        {"load address past RAM", make_psexe(0x80200000, 2048, 2048),
         "loads at 0x80200000, outside console RAM (2 MiB at 0x00000000, 0x80000000 or "
         "0xA0000000)\n"},
        {"load address in the scratchpad", make_psexe(0x1F800000, 512, 512),
         "loads at 0x1F800000, outside console RAM (2 MiB at 0x00000000, 0x80000000 or "
         "0xA0000000)\n"},
        {"body running past the end of RAM", make_psexe(0x801FF800, 4096, 4096),
         "loads 4096 bytes at 0x801FF800, past the end of console RAM at 0x80200000\n"},
        {"body running past the end of the uncached view", make_psexe(0xA01FFFFC, 8, 8),
         "loads 8 bytes at 0xA01FFFFC, past the end of console RAM at 0xA0200000\n"},
        {"body shorter than its header says", make_psexe(0x80010000, 2048, 6144),
         "is cut short: its header gives a body of 6144 bytes, the file holds 2048 after the "
         "header\n"},
    };
    for (const auto &c : cases) {
        console_dir console;
        host_dir host;
        const std::string path = host.file("program.exe");
        write_file(path, c.file);
        // `-r` asks for a reset ahead of the upload, so the file has to be refused before the
        // reset as well.
        const auto run = run_ferrule({"-r", "-e", "-f", path}, console);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_NE(run.out.find("File '" + path + "' " + c.reason), std::string::npos)
            << c.what << "\n"
            << run.out;
        EXPECT_EQ(run.out.find("Uploading"), std::string::npos) << c.what;
        // A reset counts as a frame too, so an empty list shows that neither it nor the upload
        // went out.
        EXPECT_TRUE(frames_sent(console).empty()) << c.what;
    }
}

TEST(ExecuteChecks, RunsAPsExeThatFitsAnyViewOfRam) {
    const struct {
        const char *what;
        uint32_t load;
        // Bytes stored after the 2048-byte header; `text_size` is what the header claims. They may
        // differ only by the file holding more.
        size_t body;
        uint32_t text_size;
    } cases[] = {
        {"cached view", 0x80010000, 3000, 3000},
        {"user view", 0x00020000, 1024, 1024},
        {"uncached view", 0xA0030000, 700, 700},
        {"body ending at the last byte of RAM", 0x801FF800, 2048, 2048},
        {"whole RAM", 0x80000000, 0x200000, 0x200000},
        {"body longer than its header says", 0x80010000, 4096, 2048},
        {"header alone", 0x80010000, 0, 0},
    };
    for (const auto &c : cases) {
        console_dir console;
        console.scenario("", false);
        host_dir host;
        const std::string path = host.file("program.exe");
        const auto exe = make_psexe(c.load, c.body, c.text_size);
        write_file(path, exe);
        const auto run = run_ferrule({"-e", "-f", path}, console);
        char upload[64];
        // Both numbers are as the tool prints them: the size is the file's body, 4096 even where
        // the header says 2048, and the address has no leading zeros, so 0x00020000 reads 0x20000.
        snprintf(upload, sizeof upload, "Uploading %zu bytes to 0x%X...\n", c.body, c.load);
        EXPECT_EQ(run.out, banner() + upload + progress_lines(static_cast<uint32_t>(c.body)) +
                               "\nExecuting...\n" + progress_lines(60))
            << c.what;
        EXPECT_EQ(run.status, 0) << c.what;
        // The mask turns an address in any view into an offset in the 2 MiB image: 0xA0030000
        // becomes 0x30000, 0x801FF800 becomes 0x1FF800. With the header alone both slices are
        // empty.
        EXPECT_EQ(slice(console.read("ram.bin"), c.load & 0x1FFFFF, c.body),
                  slice(exe, 2048, c.body))
            << c.what;
        // The execute step sends 60 bytes from offset 16 of the file, hence `progress_lines(60)`
        // above.
        EXPECT_EQ(console.read("exec_header.bin"), slice(exe, 16, 60)) << c.what;
    }
}

} // namespace
