/*
 * Turns the result of read_elf into what the user sees: a failure message for each refusal, a
 * warning about small data, or a finished PS-EXE image. Both entry points run read_elf first and
 * hand a refusal to explain, which words it from the fields the checks left in the executable. One
 * then stops at the checked layout, for callers that copy the body in ranges; the other goes on to
 * build header and body in memory. The small-data warning comes last and does not change the
 * outcome.
 */
#include <cerrno>
#include <cstring>

#include "common/memory_map.h"
#include "common/printable.h"
#include "common/reporter.h"
#include "exe/elf.h"
#include "exe/elf_sections.h"
#include "exe/psexe.h"

namespace ferrule {

namespace {

// An error of 0 means that the file ended early rather than that a system call failed, so strerror
// would have nothing useful to say about it.
void explain_unreadable(const char *path, int error) {
    if (error == 0)
        report(report_level::failure, "File '%s' shrank while it was read\n",
               printable(path).c_str());
    else
        report(report_level::failure, "Unable to read '%s': %s\n", printable(path).c_str(),
               strerror(error));
}

// The range printed is the one check_ram stopped at, which may be the segment's load range or its
// run range. Sections are looked up by run address in either case. The end is exclusive, hence the
// - 1: 0x18 bytes at 0x00400000 print as 0x00400000 to 0x00400017.
void explain_outside_ram(const char *path, const byte_source &source, const elf_executable &exe) {
    const elf_segment &segment = exe.culprit;
    // Starts empty so that the message can leave out ", holding" when no section name is put in.
    char sections[160] = "";
    section_names_in(source, segment.run_address,
                     uint64_t{segment.run_address} + segment.memory_size, sections,
                     sizeof sections);
    report(report_level::failure,
           "File '%s' has loadable segment %u at 0x%08X to 0x%08X%s%s, outside console RAM (2 "
           "MiB at 0x00000000, 0x80000000 or 0xA0000000): link it with a PS1 linker script, "
           "which keeps everything in RAM (GNU ld's default layout puts .MIPS.abiflags and "
           ".reginfo in a segment at 0x00400000)\n",
           printable(path).c_str(), segment.index, static_cast<uint32_t>(exe.culprit_start),
           static_cast<uint32_t>(exe.culprit_end - 1), sections[0] != '\0' ? ", holding" : "",
           sections);
}

// check_ram visits all segments before it gives this verdict, so the totals cover the whole
// program, gaps between segments included. The segment named is the first in the table found to
// run past the end. A program from 0x80010000 up to 0x80210000 takes 2097152 bytes and is shown
// ending at 0x8020FFFF.
void explain_too_large(const char *path, const elf_executable &exe) {
    report(report_level::failure,
           "File '%s' is too large for console RAM: it takes %llu bytes from 0x%08llX to "
           "0x%08llX, console RAM %u from 0x%08X to 0x%08X (segment %u runs past its end)\n",
           printable(path).c_str(),
           static_cast<unsigned long long>(exe.program_end - exe.program_start),
           static_cast<unsigned long long>(exe.program_start),
           static_cast<unsigned long long>(exe.program_end - 1), CONSOLE_RAM_SIZE, exe.ram_base,
           exe.ram_base + CONSOLE_RAM_SIZE - 1, exe.culprit.index);
}

// Which fields mean something depends on the verdict: each check overwrites culprit as it goes, so
// a case may use only what its own check set. There is no default, so a compiler that warns about
// unhandled enumerators points out a new verdict; without a case it would fail with no message.
void explain(const char *path, const byte_source &source, elf_verdict verdict,
             const elf_executable &exe) {
    const elf_segment &culprit = exe.culprit;
    const elf_segment &other = exe.other;
    switch (verdict) {
    case ELF_OK:
        break;
    case ELF_HEADER_CUT_SHORT:
        report(report_level::failure,
               "File '%s' is cut short: an ELF header takes 52 bytes, the file holds %llu\n",
               printable(path).c_str(), static_cast<unsigned long long>(source.size));
        break;
    // A big-endian MIPS file shows class 1, data 2, machine 8 here.
    case ELF_NOT_MIPS32LE:
        report(report_level::failure,
               "File '%s' is an ELF file but not a 32-bit little-endian MIPS one (class %u, data "
               "%u, machine %u): the console runs MIPS R3000 code\n",
               printable(path).c_str(), exe.elf_class, exe.data, exe.machine);
        break;
    case ELF_NOT_EXECUTABLE:
        report(report_level::failure,
               "File '%s' is an ELF file of type %u, not an executable: link it into one\n",
               printable(path).c_str(), exe.type);
        break;
    case ELF_BAD_PROGRAM_HEADERS:
        report(report_level::failure,
               "File '%s' is a damaged ELF file: its program headers do not lie in the file\n",
               printable(path).c_str());
        break;
    case ELF_SEGMENT_CUT_SHORT:
        report(report_level::failure,
               "File '%s' is cut short: segment %u takes %u bytes from offset 0x%X, the file "
               "holds %llu\n",
               printable(path).c_str(), culprit.index, culprit.file_size, culprit.offset,
               static_cast<unsigned long long>(source.size));
        break;
    case ELF_SEGMENT_FILE_PAST_MEM:
        report(report_level::failure,
               "File '%s' is a damaged ELF file: segment %u holds %u bytes in the file but "
               "takes %u in memory\n",
               printable(path).c_str(), culprit.index, culprit.file_size, culprit.memory_size);
        break;
    // Segments that take no memory are skipped before the count, so it is the 33rd one that takes
    // memory that leads here.
    case ELF_TOO_MANY_SEGMENTS:
        report(report_level::failure, "File '%s' has more than %u loadable segments\n",
               printable(path).c_str(), ELF_MAX_LOAD_SEGMENTS);
        break;
    case ELF_SEGMENT_OUTSIDE_RAM:
        explain_outside_ram(path, source, exe);
        break;
    case ELF_TOO_LARGE:
        explain_too_large(path, exe);
        break;
    // Both numbers can name the same segment: one loaded at 0x80010000 but used at 0xA0010000
    // disagrees with itself.
    case ELF_SEGMENTS_IN_TWO_VIEWS:
        report(report_level::failure,
               "File '%s' places segment %u at 0x%08X and segment %u at 0x%08X, in two "
               "different views of console RAM\n",
               printable(path).c_str(), other.index, exe.first_address, culprit.index,
               static_cast<uint32_t>(exe.culprit_start));
        break;
    // The check compares a segment only with those before it in the table, so the earlier one is
    // named first.
    case ELF_SEGMENTS_OVERLAP:
        report(report_level::failure,
               "File '%s' has segments %u (loaded at 0x%08X) and %u (loaded at 0x%08X) sharing "
               "memory\n",
               printable(path).c_str(), other.index, other.load_address, culprit.index,
               culprit.load_address);
        break;
    // The BSS starts where the file bytes end at the run address: 0x800 file bytes used at
    // 0x80010000 give 0x80010800. A segment that loads away from its run address can collide with
    // its own bytes.
    case ELF_BSS_OVER_LOADED_BYTES:
        report(report_level::failure,
               "File '%s' has the memory-only bytes (BSS) of segment %u, from 0x%08X, where "
               "segment %u loads its bytes, from 0x%08X: clearing them would wipe those bytes\n",
               printable(path).c_str(), culprit.index, culprit.run_address + culprit.file_size,
               other.index, other.load_address);
        break;
    case ELF_NO_LOADABLE_SEGMENT:
        report(report_level::failure,
               "File '%s' has no loadable segment with file content: nothing to run\n",
               printable(path).c_str());
        break;
    // The entry is compared with load addresses, not run addresses. A segment loaded at 0x80010000
    // and used at 0x80020000 is refused with entry 0x80020000, as nothing is there yet when the
    // console jumps.
    case ELF_ENTRY_OUTSIDE_SEGMENTS:
        report(report_level::failure,
               "File '%s' has its entry point 0x%08X outside the bytes it loads\n",
               printable(path).c_str(), exe.entry);
        break;
    case ELF_ENTRY_MISALIGNED:
        report(report_level::failure,
               "File '%s' has its entry point at 0x%08X, not a multiple of 4: MIPS code starts "
               "on a word boundary\n",
               printable(path).c_str(), exe.entry);
        break;
    case ELF_LOAD_MISALIGNED:
        report(report_level::failure,
               "File '%s' loads at 0x%08X, not a multiple of 4: the body must start on a word "
               "boundary\n",
               printable(path).c_str(), exe.text_address);
        break;
    // With BSS at 0x80010000 and at 0x80030000 around a body at 0x80020000, the single region
    // covering both would clear the body.
    case ELF_BSS_AROUND_BODY:
        report(report_level::failure,
               "File '%s' has memory-only bytes (BSS) below and above the bytes it loads: a "
               "PS-EXE clears one region, above or below\n",
               printable(path).c_str());
        break;
    // Only the padding crosses the end: 0x300 bytes at 0x801FFC00 fit, but padded to 0x800 they
    // reach 0x80200400.
    case ELF_BODY_PAST_RAM:
        report(report_level::failure,
               "File '%s' runs past the end of console RAM at 0x%08X once its %u bytes from "
               "0x%08X are padded to a multiple of 2048\n",
               printable(path).c_str(), exe.ram_base + CONSOLE_RAM_SIZE, exe.content_size,
               exe.text_address);
        break;
    case ELF_UNREADABLE:
        explain_unreadable(path, exe.read_error);
        break;
    }
}

// Code compiled with small data (gcc's -G above 0) reaches .sdata and .sbss through
// $gp, which the PS-EXE sets from `_gp`: without it, or with it out of their reach, the
// program runs but reads and writes the wrong memory.
void warn_about_gp(const char *path, const byte_source &source, const elf_executable &exe) {
    small_data_section found;
    // The section is filled in for the messages below, which are reached only when the call
    // returns true.
    if (!small_data_out_of_reach(source, exe.gp_defined, exe.gp, found)) return;
    if (!exe.gp_defined)
        report(report_level::warning,
               "ferrule: '%s' has small-data section %s at 0x%08X but no _gp symbol "
               "(stripped, or its symbol table damaged): $gp starts at 0 and the program's "
               "$gp-relative accesses miss it\n",
               printable(path).c_str(), found.name, found.address);
    else
        report(report_level::warning,
               "ferrule: '%s' has _gp at 0x%08X, out of reach of its small-data section %s at "
               "0x%08X to 0x%08X ($gp reaches 32 KiB either way): the program's $gp-relative "
               "accesses miss it\n",
               printable(path).c_str(), exe.gp, found.name, found.address,
               found.address + found.size - 1);
}

} // namespace

// The body is not read here, so a later copy_body can still fail. On refusal the executable holds
// the details of the refusal, not a layout to send.
outcome take_elf(const char *path, const byte_source &source, elf_executable &exe) {
    const elf_verdict verdict = read_elf(source, exe);
    if (verdict != ELF_OK) {
        explain(path, source, verdict, exe);
        return FAILED;
    }
    warn_about_gp(path, source, exe);
    return DONE;
}

// The caller's image and size are written only on success.
outcome convert_elf(const char *path, const byte_source &source, malloc_buffer &image,
                    int32_t &size) {
    elf_executable exe;
    const elf_verdict verdict = read_elf(source, exe);
    if (verdict != ELF_OK) {
        explain(path, source, verdict, exe);
        return FAILED;
    }
    // lay_out keeps the padded body within console RAM, so the total also fits the int32_t it is
    // returned in. 5000 bytes of content give a text_size of 6144.
    const size_t image_size = PSEXE_HEADER_SIZE + size_t{exe.text_size};
    malloc_buffer made;
    if (!allocate_buffer(made, image_size)) {
        report(report_level::failure, "Memory Allocation Error for file '%s' of size %zu\n",
               printable(path).c_str(), image_size);
        return NO_MEMORY;
    }
    // Only the copying of the body can fail, and it leaves its reason in errno, not in read_error;
    // errno has to be read before another call changes it.
    if (!build_psexe(source, exe, made.get())) {
        explain_unreadable(path, errno);
        return FAILED;
    }
    // Warned about only once the image is built, so a file that fails to read gets the failure
    // message alone.
    warn_about_gp(path, source, exe);
    image = std::move(made);
    size = static_cast<int32_t>(image_size);
    return DONE;
}

} // namespace ferrule
