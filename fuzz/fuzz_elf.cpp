// An ELF file given to "-e": the input is the file. Whatever the reader takes must make a
// PS-EXE that the PS-EXE check takes too, and that agrees with the program headers as
// worked out here: every loadable segment, where it loads and where it runs, inside one
// view of console RAM, no two loading into the same memory, the entry point among the
// loaded bytes and on a word, the body the segments' file bytes from the lowest load
// address on with zeros between and after them, padded to whole 2048-byte sectors
// inside RAM, and every memory-only byte either zero in the body or inside the BSS the
// header names, never where a segment loads.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/memory_map.h"
#include "common/reporter.h"
#include "exe/elf.h"
#include "exe/psexe.h"

using namespace ferrule;

namespace {

[[noreturn]] void finding(const char *what) {
    fprintf(stderr, "fuzz_elf: %s\n", what);
    abort();
}

uint32_t le16(const uint8_t *in) {
    return in[0] | (uint32_t{in[1]} << 8);
}

uint32_t le32(const uint8_t *in) {
    return in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

struct load {
    uint64_t offset, run, address, file_size, memory_size; // address: where it loads
};

// The PT_LOAD headers that take memory, read plainly from a file the reader took (so
// the table is known to lie in the file).
std::vector<load> loads_of(const uint8_t *data) {
    std::vector<load> loads;
    const uint32_t table = le32(data + 28), entry = le16(data + 42), count = le16(data + 44);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *header = data + table + uint64_t{entry} * i;
        if (le32(header) == 1 && le32(header + 20) != 0)
            loads.push_back({le32(header + 4), le32(header + 8), le32(header + 12),
                             le32(header + 16), le32(header + 20)});
    }
    return loads;
}

void check_accepted(const uint8_t *data, size_t size, const elf_executable &exe,
                    const uint8_t *image) {
    if (data[4] != 1 || data[5] != 1 || le16(data + 16) != 2 || le16(data + 18) != 8)
        finding("took a file that is no 32-bit little-endian MIPS executable");
    const std::vector<load> loads = loads_of(data);
    if (loads.empty()) finding("took a file with nothing to load");

    const uint64_t first = loads[0].file_size > 0 ? loads[0].address : loads[0].run;
    uint64_t base = 0;
    for (const uint64_t view : {0x00000000ull, 0x80000000ull, 0xA0000000ull})
        if (first >= view && first < view + CONSOLE_RAM_SIZE) base = view;
    const uint64_t ram_end = base + CONSOLE_RAM_SIZE;
    auto in_ram = [&](uint64_t from, uint64_t length) {
        return length == 0 || (from >= base && from + length <= ram_end);
    };
    uint64_t start = UINT64_MAX, end = 0;
    bool entry_loaded = false;
    const uint64_t entry = le32(data + 24);
    for (const load &l : loads) {
        if (!in_ram(l.address, l.file_size) || !in_ram(l.run, l.memory_size))
            finding("took a segment outside the view of RAM of the first one");
        if (l.file_size > l.memory_size || l.offset + l.file_size > size)
            finding("took a segment that does not fit the file");
        if (l.file_size == 0) continue;
        for (const load &m : loads)
            if (&m != &l && m.file_size > 0 && l.address < m.address + m.file_size &&
                m.address < l.address + l.file_size)
                finding("took two segments that load into the same memory");
        start = std::min(start, l.address);
        end = std::max(end, l.address + l.file_size);
        entry_loaded = entry_loaded || (entry >= l.address && entry < l.address + l.file_size);
    }
    if (end == 0) finding("took a file with no file bytes to load");
    if (!entry_loaded) finding("took an entry point outside the loaded bytes");
    if (entry % 4 != 0 || start % 4 != 0) finding("took an entry or load address off a word");

    const uint32_t t_addr = le32(image + 0x18), t_size = le32(image + 0x1C);
    const uint32_t b_addr = le32(image + 0x28), b_size = le32(image + 0x2C);
    if (memcmp(image, "PS-X EXE", 8) != 0 || le32(image + 0x10) != entry ||
        le32(image + 0x14) != exe.gp || t_addr != start || le32(image + 0x30) != PSEXE_STACK_TOP)
        finding("the header does not say what the segments say");
    if (t_size % 2048 != 0 || t_size < end - start || t_size >= end - start + 2048 ||
        t_addr + uint64_t{t_size} > ram_end)
        finding("the body is not the segments' span in whole sectors inside RAM");
    if (b_size != 0 && (b_addr < base || b_addr + uint64_t{b_size} > ram_end ||
                        (b_addr < end && start < b_addr + uint64_t{b_size})))
        finding("the BSS lies outside RAM or over the file bytes");

    std::vector<uint8_t> body(t_size, 0);
    for (const load &l : loads)
        if (l.file_size > 0)
            std::copy_n(data + l.offset, l.file_size,
                        body.begin() + static_cast<std::ptrdiff_t>(l.address - start));
    if (memcmp(image + PSEXE_HEADER_SIZE, body.data(), t_size) != 0)
        finding("the body is not the segments' file bytes with zeros between");
    for (const load &l : loads) {
        const uint64_t tail = l.run + l.file_size, tail_end = l.run + l.memory_size;
        if (tail == tail_end) continue;
        for (const load &m : loads)
            if (m.file_size > 0 && tail < m.address + m.file_size && m.address < tail_end)
                finding("memory-only bytes where a segment loads");
        const bool in_body = tail >= start && tail_end <= end;
        const bool in_bss = tail >= b_addr && tail_end <= b_addr + uint64_t{b_size};
        if (!in_body && !in_bss) finding("memory-only bytes nobody clears");
    }

    psexe made;
    if (read_psexe(image, PSEXE_HEADER_SIZE + size_t{t_size}, made) != PSEXE_OK)
        finding("the PS-EXE check refuses the PS-EXE made");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Refusals are reported; they are not what is looked at.
    set_report_sink(null_sink());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    elf_executable exe;
    const byte_source source{.memory = data, .size = size};
    const elf_verdict verdict = read_elf(source, exe);
    if (verdict == ELF_SEGMENT_OUTSIDE_RAM) {
        uint32_t base = 0;
        if (ram_base_of(static_cast<uint32_t>(exe.culprit_start), base))
            finding("refused a segment that begins inside RAM as outside it");
    }

    // main's way in.
    malloc_buffer file;
    int32_t converted_size = 0;
    const bool converted = succeeded(convert_elf("fuzz.elf", source, file, converted_size));
    if (converted != (verdict == ELF_OK)) finding("convert_elf and read_elf disagree");
    if (!converted) return 0;

    std::vector<uint8_t> image(PSEXE_HEADER_SIZE + size_t{exe.text_size});
    if (!build_psexe(source, exe, image.data())) finding("build_psexe could not read memory");
    if (static_cast<size_t>(converted_size) != image.size() ||
        memcmp(file.get(), image.data(), image.size()) != 0)
        finding("convert_elf made another PS-EXE than build_psexe");
    check_accepted(data, size, exe, image.data());
    return 0;
}
