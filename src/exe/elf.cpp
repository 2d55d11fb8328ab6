#include "exe/elf.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "common/reporter.h"
#include "exe/psexe.h"

namespace ferrule {

namespace {

constexpr uint8_t ELFCLASS32 = 1;
constexpr uint8_t ELFDATA2LSB = 1;
constexpr uint16_t ET_EXEC = 2;
constexpr uint16_t EM_MIPS = 8;
constexpr uint32_t PT_LOAD = 1;
constexpr uint32_t SHT_SYMTAB = 2;
constexpr uint32_t SHF_ALLOC = 2;

constexpr size_t ELF_HEADER_SIZE = 52;
constexpr size_t PROGRAM_HEADER_SIZE = 32;
constexpr size_t SECTION_HEADER_SIZE = 40;
constexpr size_t SYMBOL_SIZE = 16;

// The body is padded to whole CD sectors, as the console's loaders read it.
constexpr uint32_t BODY_ALIGNMENT = 2048;

// Whether [offset, offset + length) lies in a file of `size` bytes.
bool in_file(uint64_t offset, uint64_t length, size_t size) {
    return offset <= size && length <= size - offset;
}

// A table of `count` entries of at least `min_entry` bytes, `entry` bytes apart.
bool table_in_file(uint32_t offset, uint32_t entry, uint32_t count, size_t min_entry, size_t size) {
    return entry >= min_entry && in_file(offset, uint64_t{entry} * count, size);
}

struct section_table {
    uint32_t offset = 0, entry = 0, count = 0;
};

// The section header table, or an empty one when the file has none that makes sense.
section_table sections_of(const uint8_t *file, size_t size) {
    section_table table{get_le32(file + 32), get_le16(file + 46), get_le16(file + 48)};
    if (table.count == 0 ||
        !table_in_file(table.offset, table.entry, table.count, SECTION_HEADER_SIZE, size))
        return {};
    return table;
}

const uint8_t *section(const uint8_t *file, const section_table &table, uint32_t index) {
    const size_t at = table.offset + static_cast<size_t>(table.entry) * index;
    return &file[at];
}

// The value of the defined symbol `_gp`, found through the symbol table's own string
// table; 0 when there is none. A file has one symbol table: only the first is read, so
// that a file cannot make the search take longer than one pass over it.
uint32_t find_gp(const uint8_t *file, size_t size) {
    static constexpr char NAME[] = "_gp";
    const section_table table = sections_of(file, size);
    const uint8_t *symtab = nullptr;
    for (uint32_t i = 0; i < table.count && symtab == nullptr; ++i)
        if (get_le32(section(file, table, i) + 4) == SHT_SYMTAB) symtab = section(file, table, i);
    if (symtab == nullptr) return 0;
    const uint32_t offset = get_le32(symtab + 16);
    const uint32_t length = get_le32(symtab + 20);
    const uint32_t link = get_le32(symtab + 24);
    if (link >= table.count || !in_file(offset, length, size)) return 0;
    const uint8_t *strtab = section(file, table, link);
    const uint32_t names = get_le32(strtab + 16);
    const uint32_t names_size = get_le32(strtab + 20);
    if (!in_file(names, names_size, size)) return 0;
    for (uint32_t at = 0; length - at >= SYMBOL_SIZE; at += SYMBOL_SIZE) {
        const uint8_t *symbol = file + offset + at;
        const uint32_t name = get_le32(symbol);
        const uint16_t defined_in = get_le16(symbol + 14);
        if (defined_in != 0 && name < names_size && names_size - name >= sizeof NAME &&
            memcmp(file + names + name, NAME, sizeof NAME) == 0)
            return get_le32(symbol + 4);
    }
    return 0;
}

// The names of the allocated sections inside `segment`'s memory, for a refusal that
// names the segment: "" when the section table does not tell, printable bytes only.
void section_names_in(const uint8_t *file, size_t size, const elf_segment &segment, char *out,
                      size_t out_size) {
    constexpr size_t LONGEST_NAME = 32;
    out[0] = '\0';
    const section_table table = sections_of(file, size);
    const uint32_t names_index = get_le16(file + 50);
    if (names_index >= table.count) return;
    const uint8_t *names_section = section(file, table, names_index);
    const uint32_t names = get_le32(names_section + 16);
    const uint32_t names_size = get_le32(names_section + 20);
    if (!in_file(names, names_size, size)) return;
    size_t used = 0;
    for (uint32_t i = 0; i < table.count; ++i) {
        const uint8_t *header = section(file, table, i);
        const uint32_t name = get_le32(header);
        const uint32_t address = get_le32(header + 12);
        if ((get_le32(header + 8) & SHF_ALLOC) == 0 || get_le32(header + 20) == 0 ||
            address - segment.address >= segment.memory_size || name >= names_size)
            continue;
        char text[LONGEST_NAME + 2] = " ";
        size_t length = 1;
        for (uint32_t at = name; at < names_size && file[names + at] != '\0'; ++at) {
            const uint8_t c = file[names + at];
            if (length == LONGEST_NAME + 1) break;
            text[length++] = c > ' ' && c < 0x7F ? static_cast<char>(c) : '?';
        }
        text[length] = '\0';
        if (used + length + 1 > out_size) return;
        memcpy(out + used, text, length + 1);
        used += length;
    }
}

bool overlap(const elf_segment &a, const elf_segment &b) {
    return uint64_t{a.address} < uint64_t{b.address} + b.memory_size &&
           uint64_t{b.address} < uint64_t{a.address} + a.memory_size;
}

// Reads the PT_LOAD program headers that take memory into `exe.segments`, each one
// checked against the file and against console RAM.
elf_verdict read_segments(const uint8_t *file, size_t size, elf_executable &exe) {
    const uint32_t table = get_le32(file + 28);
    const uint32_t entry = get_le16(file + 42);
    const uint32_t count = get_le16(file + 44);
    if (count == 0) return ELF_OK; // nothing to load, said once the layout finds nothing
    if (!table_in_file(table, entry, count, PROGRAM_HEADER_SIZE, size))
        return ELF_BAD_PROGRAM_HEADERS;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = table + static_cast<size_t>(entry) * i;
        const uint8_t *header = &file[at];
        if (get_le32(header) != PT_LOAD) continue;
        const elf_segment segment{i, get_le32(header + 4), get_le32(header + 8),
                                  get_le32(header + 16), get_le32(header + 20)};
        exe.culprit = segment;
        if (!in_file(segment.offset, segment.file_size, size)) return ELF_SEGMENT_CUT_SHORT;
        if (segment.file_size > segment.memory_size) return ELF_SEGMENT_FILE_PAST_MEM;
        if (segment.memory_size == 0) continue;
        uint32_t base = 0;
        if (!ram_base_of(segment.address, base) ||
            uint64_t{segment.address} + segment.memory_size > uint64_t{base} + CONSOLE_RAM_SIZE)
            return ELF_SEGMENT_OUTSIDE_RAM;
        if (exe.segment_count == 0) {
            exe.ram_base = base;
        } else if (base != exe.ram_base) {
            exe.other = exe.segments[0];
            return ELF_SEGMENTS_IN_TWO_VIEWS;
        }
        for (unsigned j = 0; j < exe.segment_count; ++j) {
            if (overlap(exe.segments[j], segment)) {
                exe.other = exe.segments[j];
                return ELF_SEGMENTS_OVERLAP;
            }
        }
        if (exe.segment_count == ELF_MAX_LOAD_SEGMENTS) return ELF_TOO_MANY_SEGMENTS;
        exe.segments[exe.segment_count++] = segment;
    }
    return ELF_OK;
}

// The body's span and the memory-only bytes left outside it, from segments that lie in
// one view of RAM and do not overlap.
elf_verdict lay_out(elf_executable &exe) {
    uint64_t content_start = UINT64_MAX;
    uint64_t content_end = 0;
    bool any_content = false;
    for (unsigned i = 0; i < exe.segment_count; ++i) {
        const elf_segment &segment = exe.segments[i];
        if (segment.file_size == 0) continue;
        any_content = true;
        content_start = std::min<uint64_t>(content_start, segment.address);
        content_end =
            std::max<uint64_t>(content_end, uint64_t{segment.address} + segment.file_size);
    }
    if (!any_content) return ELF_NO_LOADABLE_SEGMENT;
    exe.text_address = static_cast<uint32_t>(content_start);
    exe.content_size = static_cast<uint32_t>(content_end - content_start);

    bool entry_loaded = false;
    uint64_t bss_start = UINT64_MAX;
    uint64_t bss_end = 0;
    for (unsigned i = 0; i < exe.segment_count; ++i) {
        const elf_segment &segment = exe.segments[i];
        entry_loaded = entry_loaded || exe.entry - segment.address < segment.file_size;
        // Memory-only bytes between the body's file bytes are zero-filled with the gaps;
        // those outside it are left to the loader. Segments do not overlap, so a tail
        // lies wholly inside the body's span or wholly outside it.
        const uint64_t tail_start = uint64_t{segment.address} + segment.file_size;
        const uint64_t tail_end = uint64_t{segment.address} + segment.memory_size;
        if (tail_start == tail_end || (tail_start >= content_start && tail_end <= content_end))
            continue;
        bss_start = std::min(bss_start, tail_start);
        bss_end = std::max(bss_end, tail_end);
    }
    if (!entry_loaded) return ELF_ENTRY_OUTSIDE_SEGMENTS;
    // The loader clears one region: it must not take in the body.
    if (bss_end > 0) {
        if (bss_start < content_end && content_start < bss_end) return ELF_BSS_AROUND_BODY;
        exe.bss_address = static_cast<uint32_t>(bss_start);
        exe.bss_size = static_cast<uint32_t>(bss_end - bss_start);
    }
    const uint64_t padded =
        (uint64_t{exe.content_size} + BODY_ALIGNMENT - 1) / BODY_ALIGNMENT * BODY_ALIGNMENT;
    if (content_start + padded > uint64_t{exe.ram_base} + CONSOLE_RAM_SIZE)
        return ELF_BODY_PAST_RAM;
    exe.text_size = static_cast<uint32_t>(padded);
    return ELF_OK;
}

} // namespace

bool is_elf(const uint8_t *file, size_t size) {
    return has_elf_magic(file, size);
}

elf_verdict read_elf(const uint8_t *file, size_t size, elf_executable &exe) {
    exe = elf_executable{};
    if (size < ELF_HEADER_SIZE) return ELF_HEADER_CUT_SHORT;
    exe.elf_class = file[4];
    exe.data = file[5];
    exe.type = get_le16(file + 16);
    exe.machine = get_le16(file + 18);
    if (exe.elf_class != ELFCLASS32 || exe.data != ELFDATA2LSB || exe.machine != EM_MIPS)
        return ELF_NOT_MIPS32LE;
    if (exe.type != ET_EXEC) return ELF_NOT_EXECUTABLE;
    exe.entry = get_le32(file + 24);
    const elf_verdict segments = read_segments(file, size, exe);
    if (segments != ELF_OK) return segments;
    const elf_verdict layout = lay_out(exe);
    if (layout != ELF_OK) return layout;
    exe.gp = find_gp(file, size);
    return ELF_OK;
}

bool build_psexe(const uint8_t *file, const elf_executable &exe, malloc_buffer &image) {
    const size_t size = PSEXE_HEADER_SIZE + size_t{exe.text_size};
    if (!allocate_buffer(image, size)) return false;
    uint8_t *out = image.get();
    memset(out, 0, size);
    psexe_header header;
    header.entry = exe.entry;
    header.gp = exe.gp;
    header.text_address = exe.text_address;
    header.text_size = exe.text_size;
    header.bss_address = exe.bss_address;
    header.bss_size = exe.bss_size;
    header.stack_top = PSEXE_STACK_TOP;
    write_psexe_header(out, header);
    uint8_t *body = out + PSEXE_HEADER_SIZE;
    for (unsigned i = 0; i < exe.segment_count; ++i) {
        const elf_segment &segment = exe.segments[i];
        if (segment.file_size > 0)
            memcpy(body + (segment.address - exe.text_address), file + segment.offset,
                   segment.file_size);
    }
    return true;
}

namespace {

void explain_outside_ram(const char *path, const uint8_t *file, size_t size,
                         const elf_segment &segment) {
    char sections[160];
    section_names_in(file, size, segment, sections, sizeof sections);
    report(report_level::failure,
           "File '%s' has loadable segment %u at 0x%08X to 0x%08X%s%s, outside console RAM (2 "
           "MiB at 0x00000000, 0x80000000 or 0xA0000000): link it with a PS1 linker script, "
           "which keeps everything in RAM (GNU ld's default layout puts .MIPS.abiflags and "
           ".reginfo in a segment at 0x00400000)\n",
           path, segment.index, segment.address,
           static_cast<uint32_t>(uint64_t{segment.address} + segment.memory_size - 1),
           sections[0] != '\0' ? ", holding" : "", sections);
}

void explain(const char *path, const uint8_t *file, size_t size, elf_verdict verdict,
             const elf_executable &exe) {
    const elf_segment &culprit = exe.culprit;
    switch (verdict) {
    case ELF_OK:
        break;
    case ELF_HEADER_CUT_SHORT:
        report(report_level::failure,
               "File '%s' is cut short: an ELF header takes %zu bytes, the file holds %zu\n", path,
               ELF_HEADER_SIZE, size);
        break;
    case ELF_NOT_MIPS32LE:
        report(report_level::failure,
               "File '%s' is an ELF file but not a 32-bit little-endian MIPS one (class %u, data "
               "%u, machine %u): the console runs MIPS R3000 code\n",
               path, exe.elf_class, exe.data, exe.machine);
        break;
    case ELF_NOT_EXECUTABLE:
        report(report_level::failure,
               "File '%s' is an ELF file of type %u, not an executable: link it into one\n", path,
               exe.type);
        break;
    case ELF_BAD_PROGRAM_HEADERS:
        report(report_level::failure,
               "File '%s' is a damaged ELF file: its program headers do not lie in the file\n",
               path);
        break;
    case ELF_SEGMENT_CUT_SHORT:
        report(report_level::failure,
               "File '%s' is cut short: segment %u takes %u bytes from offset 0x%X, the file "
               "holds %zu\n",
               path, culprit.index, culprit.file_size, culprit.offset, size);
        break;
    case ELF_SEGMENT_FILE_PAST_MEM:
        report(report_level::failure,
               "File '%s' is a damaged ELF file: segment %u holds %u bytes in the file but "
               "takes %u in memory\n",
               path, culprit.index, culprit.file_size, culprit.memory_size);
        break;
    case ELF_TOO_MANY_SEGMENTS:
        report(report_level::failure, "File '%s' has more than %u loadable segments\n", path,
               ELF_MAX_LOAD_SEGMENTS);
        break;
    case ELF_SEGMENT_OUTSIDE_RAM:
        explain_outside_ram(path, file, size, culprit);
        break;
    case ELF_SEGMENTS_IN_TWO_VIEWS:
        report(report_level::failure,
               "File '%s' places segment %u at 0x%08X and segment %u at 0x%08X, in two "
               "different views of console RAM\n",
               path, exe.other.index, exe.other.address, culprit.index, culprit.address);
        break;
    case ELF_SEGMENTS_OVERLAP:
        report(report_level::failure,
               "File '%s' has segments %u (0x%08X) and %u (0x%08X) sharing memory\n", path,
               exe.other.index, exe.other.address, culprit.index, culprit.address);
        break;
    case ELF_NO_LOADABLE_SEGMENT:
        report(report_level::failure,
               "File '%s' has no loadable segment with file content: nothing to run\n", path);
        break;
    case ELF_ENTRY_OUTSIDE_SEGMENTS:
        report(report_level::failure,
               "File '%s' has its entry point 0x%08X outside the bytes it loads\n", path,
               exe.entry);
        break;
    case ELF_BSS_AROUND_BODY:
        report(report_level::failure,
               "File '%s' has memory-only bytes (BSS) below and above the bytes it loads: a "
               "PS-EXE clears one region, above or below\n",
               path);
        break;
    case ELF_BODY_PAST_RAM:
        report(report_level::failure,
               "File '%s' runs past the end of console RAM at 0x%08X once its %u bytes from "
               "0x%08X are padded to a multiple of 2048\n",
               path, exe.ram_base + CONSOLE_RAM_SIZE, exe.content_size, exe.text_address);
        break;
    }
}

} // namespace

bool convert_elf(const char *path, malloc_buffer &file, int32_t &size) {
    const size_t length = size < 0 ? 0 : static_cast<size_t>(size);
    elf_executable exe;
    const elf_verdict verdict = read_elf(file.get(), length, exe);
    if (verdict != ELF_OK) {
        explain(path, file.get(), length, verdict, exe);
        return false;
    }
    malloc_buffer image;
    if (!build_psexe(file.get(), exe, image)) {
        report(report_level::failure, "Memory Allocation Error for file '%s' of size %u\n", path,
               PSEXE_HEADER_SIZE + exe.text_size);
        return false;
    }
    file = std::move(image);
    size = static_cast<int32_t>(PSEXE_HEADER_SIZE + exe.text_size);
    return true;
}

} // namespace ferrule
