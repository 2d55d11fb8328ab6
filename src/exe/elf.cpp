#include "exe/elf.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/byte_order.h"
#include "common/memory_map.h"
#include "exe/elf_sections.h"
#include "exe/psexe.h"

namespace ferrule {

namespace {

constexpr uint8_t ELFCLASS32 = 1;
constexpr uint8_t ELFDATA2LSB = 1;
constexpr uint8_t ELFDATA2MSB = 2;
constexpr uint16_t ET_EXEC = 2;
constexpr uint16_t EM_MIPS = 8;
constexpr uint32_t PT_LOAD = 1;

constexpr size_t ELF_HEADER_SIZE = 52;
constexpr size_t PROGRAM_HEADER_SIZE = 32;

// The body is padded to whole CD sectors, as the console's loaders read it.
constexpr uint32_t BODY_ALIGNMENT = 2048;
// KSEG0 and KSEG1, the cached and uncached windows RAM is seen through, are 512 MiB each.
constexpr uint64_t KERNEL_WINDOW_SIZE = 0x20000000;
// MIPS instructions and the words the monitor writes are 4 bytes, on 4-byte boundaries.
constexpr uint32_t WORD_SIZE = 4;

struct span {
    uint64_t start = 0, end = 0; // [start, end)
    bool empty() const { return start == end; }
};

span loaded_bytes(const elf_segment &segment) {
    return {segment.load_address, uint64_t{segment.load_address} + segment.file_size};
}

// Where the program uses the segment, its memory-only tail included.
span run_memory(const elf_segment &segment) {
    return {segment.run_address, uint64_t{segment.run_address} + segment.memory_size};
}

// The memory-only bytes (BSS), at the addresses the program uses them.
span memory_only(const elf_segment &segment) {
    return {uint64_t{segment.run_address} + segment.file_size,
            uint64_t{segment.run_address} + segment.memory_size};
}

bool overlap(span a, span b) {
    return !a.empty() && !b.empty() && a.start < b.end && b.start < a.end;
}

elf_verdict unreadable(elf_executable &exe) {
    exe.read_error = errno;
    return ELF_UNREADABLE;
}

// Reads the PT_LOAD program headers that take memory into `exe.segments`, each one
// checked against the file. The table is read entry by entry: its size is the file's
// to claim.
elf_verdict read_segments(const byte_source &source, const uint8_t *header, elf_executable &exe) {
    const uint32_t table = get_le32(header + 28);
    const uint32_t entry = get_le16(header + 42);
    const uint32_t count = get_le16(header + 44);
    if (count == 0) return ELF_OK; // nothing to load, said once the layout finds nothing
    if (entry < PROGRAM_HEADER_SIZE || !in_source(source, table, uint64_t{entry} * count))
        return ELF_BAD_PROGRAM_HEADERS;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t program_header[PROGRAM_HEADER_SIZE];
        if (!read_at(source, table + uint64_t{entry} * i, program_header, sizeof program_header))
            return unreadable(exe);
        if (get_le32(program_header) != PT_LOAD) continue;
        const elf_segment segment{i,
                                  get_le32(program_header + 4),
                                  get_le32(program_header + 12),
                                  get_le32(program_header + 8),
                                  get_le32(program_header + 16),
                                  get_le32(program_header + 20)};
        exe.culprit = segment;
        if (!in_source(source, segment.offset, segment.file_size)) return ELF_SEGMENT_CUT_SHORT;
        if (segment.file_size > segment.memory_size) return ELF_SEGMENT_FILE_PAST_MEM;
        if (segment.memory_size == 0) continue;
        if (exe.segment_count == ELF_MAX_LOAD_SEGMENTS) return ELF_TOO_MANY_SEGMENTS;
        exe.segments[exe.segment_count++] = segment;
    }
    return ELF_OK;
}

// The first address a segment takes that lies in console RAM chooses the view of RAM
// the program lies in.
bool choose_view(elf_executable &exe) {
    for (unsigned i = 0; i < exe.segment_count; ++i) {
        for (const span taken : {loaded_bytes(exe.segments[i]), run_memory(exe.segments[i])}) {
            if (taken.empty() || !ram_base_of(static_cast<uint32_t>(taken.start), exe.ram_base))
                continue;
            exe.other = exe.segments[i];
            exe.first_address = static_cast<uint32_t>(taken.start);
            return true;
        }
    }
    return false;
}

// Whether `address`, outside RAM, follows on from the program's view of it: in the
// rest of the cached or uncached window, where a program too large for RAM runs on to.
// The user view is left out: GNU ld's default layout begins there, at 0x00400000.
bool past_end_of_view(const elf_executable &exe, uint64_t address) {
    return exe.ram_base != 0 && address >= uint64_t{exe.ram_base} + CONSOLE_RAM_SIZE &&
           address < uint64_t{exe.ram_base} + KERNEL_WINDOW_SIZE;
}

// Every address a segment takes, loaded or used, lies in the one view of RAM the
// program begins in. A segment that begins outside RAM is linked for something else;
// one that begins inside, or right after its end, and runs past the end belongs to a
// program too large for the console.
elf_verdict check_ram(elf_executable &exe) {
    if (exe.segment_count == 0) return ELF_OK;
    const bool in_ram = choose_view(exe);
    exe.program_start = UINT64_MAX;
    exe.program_end = 0;
    const elf_segment *too_large = nullptr;
    for (unsigned i = 0; i < exe.segment_count; ++i) {
        const elf_segment &segment = exe.segments[i];
        exe.culprit = segment;
        for (const span taken : {loaded_bytes(segment), run_memory(segment)}) {
            if (taken.empty()) continue;
            exe.culprit_start = taken.start;
            exe.culprit_end = taken.end;
            uint32_t base = 0;
            if (!ram_base_of(static_cast<uint32_t>(taken.start), base)) {
                if (!in_ram || !past_end_of_view(exe, taken.start)) return ELF_SEGMENT_OUTSIDE_RAM;
            } else if (base != exe.ram_base) {
                return ELF_SEGMENTS_IN_TWO_VIEWS;
            }
            exe.program_start = std::min(exe.program_start, taken.start);
            exe.program_end = std::max(exe.program_end, taken.end);
            if (too_large == nullptr && taken.end > uint64_t{exe.ram_base} + CONSOLE_RAM_SIZE)
                too_large = &segment;
        }
    }
    if (too_large == nullptr) return ELF_OK;
    exe.culprit = *too_large;
    return ELF_TOO_LARGE;
}

// No two segments load into the same memory, and no memory-only bytes lie where a
// segment loads: the loader clears them after the body is in place. Where segments are
// used is theirs to share: an overlay runs in turn at one address.
elf_verdict check_overlaps(elf_executable &exe) {
    for (unsigned i = 0; i < exe.segment_count; ++i) {
        for (unsigned j = 0; j < exe.segment_count; ++j) {
            exe.culprit = exe.segments[i];
            exe.other = exe.segments[j];
            if (j < i && overlap(loaded_bytes(exe.other), loaded_bytes(exe.culprit)))
                return ELF_SEGMENTS_OVERLAP;
            if (overlap(memory_only(exe.culprit), loaded_bytes(exe.other)))
                return ELF_BSS_OVER_LOADED_BYTES;
        }
    }
    return ELF_OK;
}

// The body's span and the memory-only bytes left outside it, from segments checked
// against RAM and against each other.
elf_verdict lay_out(elf_executable &exe) {
    span content{UINT64_MAX, 0};
    bool entry_loaded = false;
    for (unsigned i = 0; i < exe.segment_count; ++i) {
        const span bytes = loaded_bytes(exe.segments[i]);
        if (bytes.empty()) continue;
        content.start = std::min(content.start, bytes.start);
        content.end = std::max(content.end, bytes.end);
        // The console starts at the entry point before the program has moved anything.
        entry_loaded = entry_loaded || (exe.entry >= bytes.start && exe.entry < bytes.end);
    }
    if (content.end == 0) return ELF_NO_LOADABLE_SEGMENT;
    exe.text_address = static_cast<uint32_t>(content.start);
    exe.content_size = static_cast<uint32_t>(content.end - content.start);
    if (!entry_loaded) return ELF_ENTRY_OUTSIDE_SEGMENTS;
    if (exe.entry % WORD_SIZE != 0) return ELF_ENTRY_MISALIGNED;
    if (exe.text_address % WORD_SIZE != 0) return ELF_LOAD_MISALIGNED;

    span bss{UINT64_MAX, 0};
    for (unsigned i = 0; i < exe.segment_count; ++i) {
        // Memory-only bytes between the loaded bytes are zeros of the body; those
        // outside it are left to the loader. They lie where nothing loads, so a tail
        // lies wholly inside the body's span or wholly outside it.
        const span tail = memory_only(exe.segments[i]);
        if (tail.empty() || (tail.start >= content.start && tail.end <= content.end)) continue;
        bss.start = std::min(bss.start, tail.start);
        bss.end = std::max(bss.end, tail.end);
    }
    // The loader clears one region: it must not take in the body.
    if (bss.end > 0) {
        if (overlap(bss, content)) return ELF_BSS_AROUND_BODY;
        exe.bss_address = static_cast<uint32_t>(bss.start);
        exe.bss_size = static_cast<uint32_t>(bss.end - bss.start);
    }
    const uint64_t padded =
        (uint64_t{exe.content_size} + BODY_ALIGNMENT - 1) / BODY_ALIGNMENT * BODY_ALIGNMENT;
    if (content.start + padded > uint64_t{exe.ram_base} + CONSOLE_RAM_SIZE)
        return ELF_BODY_PAST_RAM;
    exe.text_size = static_cast<uint32_t>(padded);
    return ELF_OK;
}

uint16_t get_16(const uint8_t *in, uint8_t data) {
    return data == ELFDATA2MSB ? static_cast<uint16_t>((in[0] << 8) | in[1]) : get_le16(in);
}

} // namespace

elf_verdict read_elf(const byte_source &source, elf_executable &exe) {
    exe = elf_executable{};
    uint8_t header[ELF_HEADER_SIZE];
    if (source.size < ELF_HEADER_SIZE) return ELF_HEADER_CUT_SHORT;
    if (!read_at(source, 0, header, sizeof header)) return unreadable(exe);
    exe.elf_class = header[4];
    exe.data = header[5];
    // Told in the file's own byte order, so that a big-endian MIPS file says MIPS.
    exe.type = get_16(header + 16, exe.data);
    exe.machine = get_16(header + 18, exe.data);
    if (exe.elf_class != ELFCLASS32 || exe.data != ELFDATA2LSB || exe.machine != EM_MIPS)
        return ELF_NOT_MIPS32LE;
    if (exe.type != ET_EXEC) return ELF_NOT_EXECUTABLE;
    exe.entry = get_le32(header + 24);
    elf_verdict verdict = read_segments(source, header, exe);
    if (verdict == ELF_OK) verdict = check_ram(exe);
    if (verdict == ELF_OK) verdict = check_overlaps(exe);
    if (verdict == ELF_OK) verdict = lay_out(exe);
    if (verdict != ELF_OK) return verdict;
    exe.gp_defined = find_gp(source, exe.gp);
    return ELF_OK;
}

bool copy_body(const byte_source &source, const elf_executable &exe, uint32_t offset,
               uint32_t length, uint8_t *out) {
    memset(out, 0, length);
    const uint64_t end = uint64_t{offset} + length;
    for (unsigned i = 0; i < exe.segment_count; ++i) {
        const elf_segment &segment = exe.segments[i];
        if (segment.file_size == 0) continue;
        // The segment's place in the body, cut to the range asked for.
        const uint64_t first = segment.load_address - exe.text_address;
        const uint64_t from = std::max<uint64_t>(first, offset);
        const uint64_t to = std::min<uint64_t>(first + segment.file_size, end);
        if (from >= to) continue;
        if (!read_at(source, segment.offset + (from - first), out + (from - offset),
                     static_cast<size_t>(to - from)))
            return false;
    }
    return true;
}

void make_psexe_header(const elf_executable &exe, uint8_t *into) {
    memset(into, 0, PSEXE_HEADER_SIZE);
    psexe_header header;
    header.entry = exe.entry;
    header.gp = exe.gp;
    header.text_address = exe.text_address;
    header.text_size = exe.text_size;
    header.bss_address = exe.bss_address;
    header.bss_size = exe.bss_size;
    header.stack_top = PSEXE_STACK_TOP;
    write_psexe_header(into, header);
}

bool build_psexe(const byte_source &source, const elf_executable &exe, uint8_t *image) {
    make_psexe_header(exe, image);
    return copy_body(source, exe, 0, exe.text_size, image + PSEXE_HEADER_SIZE);
}

} // namespace ferrule
