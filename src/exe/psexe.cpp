#include "exe/psexe.h"

#include "common/memory_map.h"
#include "common/printable.h"
#include "common/reporter.h"

namespace ferrule {

bool ram_base_of(uint32_t address, uint32_t &base) {
    for (const uint32_t candidate : RAM_BASES) {
        // Unsigned wrap makes one comparison test both ends: 0x80010000 minus 0x80000000 is
        // 0x10000, inside 2 MiB, while an address below the candidate wraps to a huge value.
        if (address - candidate < CONSOLE_RAM_SIZE) {
            base = candidate;
            return true;
        }
    }
    return false;
}

psexe_verdict read_psexe(const uint8_t *file, size_t size, psexe &exe) {
    if (size < PSEXE_HEADER_SIZE) return PSEXE_TOO_SHORT;
    const psexe_header header = read_psexe_header(file);
    exe.load_address = header.text_address;
    exe.text_size = header.text_size;
    exe.body = file + PSEXE_HEADER_SIZE;
    // Inputs of 2 GiB and more are refused when they are opened: the body fits 32 bits.
    exe.body_size = static_cast<uint32_t>(size - PSEXE_HEADER_SIZE);
    exe.exec_info = file + PSEXE_EXEC_INFO_OFFSET;

    // Tested before the signature, which an ELF file also lacks, so that it gets its own message.
    if (has_elf_magic(file, size)) return PSEXE_ELF;
    if (!has_psexe_signature(file, size)) return PSEXE_NO_SIGNATURE;
    uint32_t base = 0;
    if (!ram_base_of(exe.load_address, base)) return PSEXE_LOAD_OUTSIDE_RAM;
    // Uses the real body size, in 64 bits: 0x1000 bytes at 0x801FF800 end at 0x80200800, past
    // 0x80200000. A body ending exactly at the limit is accepted.
    if (uint64_t{exe.load_address} + exe.body_size > uint64_t{base} + CONSOLE_RAM_SIZE)
        return PSEXE_BODY_PAST_RAM;
    if (exe.body_size < exe.text_size) return PSEXE_BODY_CUT_SHORT;
    return PSEXE_OK;
}

bool check_psexe(const char *path, const uint8_t *file, int32_t size) {
    psexe exe;
    const psexe_verdict verdict =
        size < 0 ? PSEXE_TOO_SHORT : read_psexe(file, static_cast<size_t>(size), exe);
    uint32_t base = 0;
    switch (verdict) {
    case PSEXE_OK:
        return true;
    case PSEXE_TOO_SHORT:
        report(report_level::failure,
               "File '%s' is too short for a PS-EXE: %d bytes, the header alone takes %u\n",
               printable(path).c_str(), size, PSEXE_HEADER_SIZE);
        break;
    case PSEXE_ELF:
        report(report_level::failure, "File '%s' is an ELF file, not a PS-EXE\n",
               printable(path).c_str());
        break;
    case PSEXE_NO_SIGNATURE:
        report(report_level::failure, "File '%s' is not a PS-EXE: it does not begin with \"%s\"\n",
               printable(path).c_str(), PSEXE_SIGNATURE_TEXT);
        break;
    case PSEXE_LOAD_OUTSIDE_RAM:
        report(report_level::failure,
               "File '%s' loads at 0x%08X, outside console RAM (2 MiB at 0x00000000, 0x80000000 "
               "or 0xA0000000)\n",
               printable(path).c_str(), exe.load_address);
        break;
    case PSEXE_BODY_PAST_RAM:
        ram_base_of(exe.load_address, base);
        report(report_level::failure,
               "File '%s' loads %u bytes at 0x%08X, past the end of console RAM at 0x%08X\n",
               printable(path).c_str(), exe.body_size, exe.load_address, base + CONSOLE_RAM_SIZE);
        break;
    case PSEXE_BODY_CUT_SHORT:
        report(report_level::failure,
               "File '%s' is cut short: its header gives a body of %u bytes, the file holds %u "
               "after the header\n",
               printable(path).c_str(), exe.text_size, exe.body_size);
        break;
    }
    return false;
}

} // namespace ferrule
