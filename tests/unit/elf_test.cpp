// The ELF reader: what it takes from an executable, the PS-EXE it makes of it, and
// each reason it refuses one. The executables here are put together byte by byte, so
// that every field can be wrong; tests/cli/elf_test.cpp runs real ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exe/elf.h"
#include "exe/psexe.h"

using namespace ferrule;

namespace {

// Stores the low 16 bits of the value, low byte first, and drops the rest. Indexing neither grows
// nor checks the vector, so it must already reach offset + 1.
void put_le16(std::vector<uint8_t> &bytes, size_t offset, uint32_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Same precondition over four bytes: the vector must already reach offset + 3. For 0x80010000 the
// bytes stored are 00 00 01 80.
void put_le32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The upper bytes are widened to unsigned before they are shifted; a plain byte would be promoted
// to int, and a top byte of 0x80 shifted by 24 would land in the sign bit.
uint32_t le32(const uint8_t *in) {
    return in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

// An aggregate, so that the tables below can write a segment as three numbers, or four when it
// loads somewhere else. A memory size above the file size is BSS behind the file bytes.
struct segment {
    uint32_t address; // where it runs
    uint32_t file_size;
    uint32_t memory_size;
    // Zero means "same as address": bytes() then writes the run address into the load field too. A
    // load address of 0 can therefore not be expressed here.
    uint32_t load = 0; // where it loads, when not where it runs
};

struct symbol {
    std::string name;
    uint32_t value;
    // The tests need no more than a nonzero index for a defined symbol; 1 happens to be the symbol
    // table's own section in the files built here.
    uint16_t section = 1; // 0: undefined
};

// An ELF32 little-endian MIPS executable: the header, the program headers, each
// segment's file bytes (patterned, distinct per segment), then, when there are
// symbols, a section table with a symbol table and its string table.
struct elf_file {
    // Matches the start of the default segment, so a default elf_file is one the reader accepts
    // and a test can spoil a single field of it.
    uint32_t entry = 0x80010000;
    std::vector<segment> segments = {{0x80010000, 0x1000, 0x1000}};
    std::vector<symbol> symbols;

    // Builds the file front to back. The ELF header and the program headers are sized first,
    // because their bytes are filled in by offset, and the rest is appended. With two segments the
    // headers take 52 + 2 * 32 = 116 bytes, so the first segment's bytes begin at offset 116.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> file(52 + 32 * segments.size());
        const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
        std::copy(std::begin(ident), std::end(ident), file.begin());
        put_le16(file, 16, 2); // ET_EXEC
        put_le16(file, 18, 8); // EM_MIPS
        put_le32(file, 20, 1);
        put_le32(file, 24, entry);
        // The program headers follow the 52-byte ELF header directly. The two sizes below, 52 and
        // 32, are those of the ELF header and of one program header.
        put_le32(file, 28, 52);
        put_le16(file, 40, 52);
        put_le16(file, 42, 32);
        put_le16(file, 44, static_cast<uint32_t>(segments.size()));
        for (size_t i = 0; i < segments.size(); ++i) {
            const segment &s = segments[i];
            const size_t header = 52 + 32 * i;
            // Has to be taken before this segment's bytes are appended, while the end of the file
            // is still where they will begin.
            const auto offset = static_cast<uint32_t>(file.size());
            put_le32(file, header, 1); // PT_LOAD
            put_le32(file, header + 4, offset);
            put_le32(file, header + 8, s.address);
            // The load address goes into the physical address field, the run address into the
            // virtual one before it. The reader lays the body out by the former and places BSS by
            // the latter.
            put_le32(file, header + 12, s.load != 0 ? s.load : s.address);
            put_le32(file, header + 16, s.file_size);
            put_le32(file, header + 20, s.memory_size);
            // Stepping by 7, which is odd, makes the pattern repeat only after 256 bytes, and the
            // 31 per segment sets neighbours apart: segment 0 starts 1, 8, 15 and segment 1 starts
            // 32, 39, 46. Bytes copied from a wrong offset or segment therefore show up.
            for (uint32_t at = 0; at < s.file_size; ++at)
                file.push_back(static_cast<uint8_t>(at * 7 + i * 31 + 1));
        }
        // Without symbols the section fields of the ELF header stay zero, and the file has no
        // section table at all.
        if (!symbols.empty()) add_symbols(file);
        return file;
    }

  private:
    // Sections: 0 null, 1 .symtab (linked to 2), 2 .strtab.
    void add_symbols(std::vector<uint8_t> &file) const {
        // Offset 0 of a string table is the empty name, so the first real name starts at 1.
        std::vector<uint8_t> names(1, 0);
        std::vector<uint8_t> table(16, 0); // symbol 0 is null
        for (const symbol &s : symbols) {
            // Grows the table by one zeroed 16-byte entry before filling it; the fields not set
            // here, size and type among them, stay zero.
            table.resize(table.size() + 16);
            const size_t at = table.size() - 16;
            // The name's offset is the length of the string table before the name is added. In
            // two_segments() "_gpx" gets 1, "_gp" gets 6 and "end" gets 10, each name being
            // followed by its NUL.
            put_le32(table, at, static_cast<uint32_t>(names.size()));
            put_le32(table, at + 4, s.value);
            put_le16(table, at + 14, s.section);
            names.insert(names.end(), s.name.begin(), s.name.end());
            names.push_back(0);
        }
        // Each of the three offsets is read off just before its part is appended, so the order of
        // these statements is also the layout: symbol table, names, section headers.
        const auto table_offset = static_cast<uint32_t>(file.size());
        file.insert(file.end(), table.begin(), table.end());
        const auto names_offset = static_cast<uint32_t>(file.size());
        file.insert(file.end(), names.begin(), names.end());
        const auto sections = static_cast<uint32_t>(file.size());
        // Adds three zeroed headers of 40 bytes. The first stays zero as the null section, and the
        // writes below need the room to exist.
        file.resize(file.size() + 3 * 40);
        put_le32(file, sections + 40 + 4, 2); // SHT_SYMTAB
        put_le32(file, sections + 40 + 16, table_offset);
        put_le32(file, sections + 40 + 20, static_cast<uint32_t>(table.size()));
        // Links the symbol table to section 2, where its names are; the reader has to follow this
        // index to tell one symbol from another.
        put_le32(file, sections + 40 + 24, 2);
        put_le32(file, sections + 40 + 36, 16);
        put_le32(file, sections + 80 + 4, 3); // SHT_STRTAB
        put_le32(file, sections + 80 + 16, names_offset);
        put_le32(file, sections + 80 + 20, static_cast<uint32_t>(names.size()));
        // The ELF header is completed last, since the place of the section table is known only
        // after the symbols and names are in.
        put_le32(file, 32, sections);
        put_le16(file, 46, 40);
        put_le16(file, 48, 3);
    }
};

// Hands over the vector's own storage, so the vector must outlive the source and not be resized
// meanwhile. The tests keep the file in a named variable for as long as they read from it.
byte_source in_memory(const std::vector<uint8_t> &file) {
    return {.memory = file.data(), .size = file.size()};
}

elf_verdict read(const std::vector<uint8_t> &file, elf_executable &exe) {
    return read_elf(in_memory(file), exe);
}

// For cases where the verdict is all that matters; a test that looks at the fields afterwards
// calls read() with its own elf_executable.
elf_verdict verdict_of(const std::vector<uint8_t> &file) {
    elf_executable exe;
    return read(file, exe);
}

// Two segments with a gap between them, the second one with BSS behind its data.
elf_file two_segments() {
    // The values are chosen to tell fields apart: the entry lies 0x10 into the first segment, so
    // it differs from the text address, and "_gpx" comes before "_gp", so a comparison by prefix
    // would pick 1 as the global pointer.
    elf_file elf;
    elf.entry = 0x80010010;
    elf.segments = {{0x80010000, 0x1234, 0x1234}, {0x80014000, 0x300, 0x900}};
    elf.symbols = {{"_gpx", 1}, {"_gp", 0x8001C000}, {"end", 2}};
    return elf;
}

TEST(Elf, MakesThePsExeHeaderAndBodyFromTheSegments) {
    const auto file = two_segments().bytes();
    elf_executable exe;
    ASSERT_EQ(read(file, exe), ELF_OK);
    // The buffer can be sized only after read() has set text_size; build_psexe() gets a bare
    // pointer and is not told how much room there is.
    std::vector<uint8_t> image(PSEXE_HEADER_SIZE + exe.text_size);
    ASSERT_TRUE(build_psexe(in_memory(file), exe, image.data()));
    const uint8_t *header = image.data();
    // From 0x80010000 to 0x80014300, padded to 0x4800.
    const uint32_t body_size = 0x4800;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(header), 8), "PS-X EXE");
    // clang-format off
    const uint32_t expected[] = {
        0, 0,                  // text and data offsets
        0x80010010,            // pc0: the entry point
        0x8001C000,            // gp0: _gp, not _gpx
        0x80010000, body_size, // t_addr, t_size
        0, 0,                  // d_addr, d_size
        0x80014300, 0x600,     // b_addr, b_size: the second segment's memory-only tail
        0x801FFFF0, 0,         // s_addr, s_size
        0, 0, 0, 0, 0,         // the loader's scratch words
    };
    // clang-format on
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(le32(header + 8 + 4 * i), expected[i]) << "header offset " << 8 + 4 * i;
    // The 17 words compared above start at offset 8 and end at 8 + 17 * 4 = 0x4C; the rest of the
    // header must be zero.
    for (size_t at = 0x4C; at < PSEXE_HEADER_SIZE; ++at)
        ASSERT_EQ(header[at], 0) << "header offset " << at;

    // Starting from zeros gives the expected gap from 0x1234 to 0x4000 and the padding from 0x4300
    // to 0x4800. The second segment goes to 0x4000, its load address less that of the first.
    std::vector<uint8_t> body(body_size, 0);
    std::copy_n(file.begin() + exe.segments[0].offset, 0x1234, body.begin());
    std::copy_n(file.begin() + exe.segments[1].offset, 0x300, body.begin() + 0x4000);
    EXPECT_EQ(
        std::vector<uint8_t>(header + PSEXE_HEADER_SIZE, header + PSEXE_HEADER_SIZE + body_size),
        body);

    // The image is a PS-EXE that -e takes as it is.
    psexe made;
    EXPECT_EQ(read_psexe(image.data(), image.size(), made), PSEXE_OK);
}

// The body runs from the lowest file byte to the highest, in whichever order the
// program headers list the segments; memory-only bytes inside that span are zeros of
// the body, those outside it the loader's to clear.
TEST(Elf, LaysOutTheBodyAndTheBssOutsideIt) {
    // Text sizes are rounded up to 2048-byte sectors: the pair listed high to low spans 0x10010
    // bytes, which becomes 0x10800. Body positions follow load addresses and BSS follows run
    // addresses, so data loaded at 0x80010100 but run at 0x80100000 leaves its BSS at 0x80100030.
    // BSS from two segments is merged, gap included: 0x80010100 to 0x80030400 is 0x20300 bytes.
    // Zero for both BSS fields means none is left to clear.
    const struct {
        const char *what;
        std::vector<segment> segments;
        uint32_t text_address, text_size, bss_address, bss_size;
    } cases[] = {
        {"one segment, a whole sector", {{0x80010000, 2048, 2048}}, 0x80010000, 2048, 0, 0},
        {"one byte", {{0x80010000, 1, 1}}, 0x80010000, 2048, 0, 0},
        {"listed high to low",
         {{0x80020000, 16, 16}, {0x80010000, 16, 16}},
         0x80010000,
         0x10800,
         0,
         0},
        {"BSS of the lower segment inside the span",
         {{0x80010000, 0x100, 0x2000}, {0x80012000, 0x10, 0x10}},
         0x80010000,
         0x2800,
         0,
         0},
        {"a segment of BSS alone above",
         {{0x80010000, 0x100, 0x100}, {0x80030000, 0, 0x400}},
         0x80010000,
         0x800,
         0x80030000,
         0x400},
        {"BSS from two segments above, one region from the first to the last",
         {{0x80010000, 0x100, 0x180}, {0x80030000, 0, 0x400}},
         0x80010000,
         0x800,
         0x80010100,
         0x20300},
        {"a segment of BSS alone below",
         {{0x80010000, 0, 0x1000}, {0x80020000, 0x10, 0x10}},
         0x80020000,
         0x800,
         0x80010000,
         0x1000},
        {"a zero-size segment anywhere is nothing to load",
         {{0x80010000, 8, 8}, {0xFFFFF000, 0, 0}},
         0x80010000,
         0x800,
         0,
         0},
        {"user view", {{0x00010000, 8, 8}}, 0x00010000, 0x800, 0, 0},
        {"data loaded behind the code, run far above it, its BSS there too",
         {{0x80010000, 0x100, 0x100}, {0x80100000, 0x30, 0x80, 0x80010100}},
         0x80010000,
         0x800,
         0x80100030,
         0x50},
        {"an overlay: two segments loaded one after the other to run at one address",
         {{0x80010000, 0x100, 0x100},
          {0x80100000, 0x40, 0x40, 0x80010100},
          {0x80100000, 0x20, 0x20, 0x80010140}},
         0x80010000,
         0x800,
         0,
         0},
        {"uncached view, last sector of RAM", {{0xA01FF800, 2048, 2048}}, 0xA01FF800, 2048, 0, 0},
    };
    for (const auto &c : cases) {
        elf_file elf;
        elf.segments = c.segments;
        // The text address holds a file byte in each case, so it is a valid entry. The default
        // entry would be refused where 0x80010000 is BSS or lies in another view of RAM.
        elf.entry = c.text_address;
        const auto file = elf.bytes();
        elf_executable exe;
        ASSERT_EQ(read(file, exe), ELF_OK) << c.what;
        EXPECT_EQ(exe.text_address, c.text_address) << c.what;
        EXPECT_EQ(exe.text_size, c.text_size) << c.what;
        EXPECT_EQ(exe.bss_address, c.bss_address) << c.what;
        EXPECT_EQ(exe.bss_size, c.bss_size) << c.what;
        // These files have no symbols, and 0 is what the reader reports when there is no _gp.
        EXPECT_EQ(exe.gp, 0u) << c.what;
    }
}

TEST(Elf, GpComesOnlyFromADefinedGpSymbol) {
    // The name must match as a whole: "_g", "_gp_disp" and "__gp" are passed over, and the search
    // goes on behind them. A symbol in section 0 has a value too, but it does not count.
    const struct {
        const char *what;
        std::vector<symbol> symbols;
        uint32_t gp;
    } cases[] = {
        {"defined", {{"_gp", 0x80018000}}, 0x80018000},
        {"after other symbols", {{"main", 1}, {"_g", 2}, {"_gp_disp", 3}, {"_gp", 4}}, 4},
        {"undefined", {{"_gp", 0x80018000, 0}}, 0},
        {"absent", {{"gp", 0x80018000}, {"__gp", 5}}, 0},
    };
    for (const auto &c : cases) {
        elf_file elf;
        elf.symbols = c.symbols;
        const auto file = elf.bytes();
        elf_executable exe;
        ASSERT_EQ(read(file, exe), ELF_OK) << c.what;
        EXPECT_EQ(exe.gp, c.gp) << c.what;
    }

    // A section table that does not make sense only costs the symbol: loading needs
    // the program headers alone.
    elf_file elf;
    elf.symbols = {{"_gp", 0x80018000}};
    const auto good = elf.bytes();
    // Finds the section table through the ELF header field at offset 32, as the reader must;
    // header 1 is the symbol table and header 2 its strings, 40 bytes apart.
    const uint32_t sections = le32(good.data() + 32);
    const uint32_t symtab = sections + 40, strtab = sections + 80;
    // Each entry spoils one field on the way from the ELF header to the name. In the last, a
    // string table of 2 bytes keeps the leading NUL and the "_" at offset 1, so "_gp" cannot be
    // read from it.
    const struct {
        const char *what;
        size_t offset;
        uint32_t value;
        // Tells a 32-bit field from a 16-bit one. The entry size at 46 has to be written narrow,
        // or the section count at 48 would be overwritten with it.
        bool wide;
    } damages[] = {
        {"section table past the end", 32, 0xFFFFFF00, true},
        {"section entries too small", 46, 20, false},
        {"symbol table past the end", symtab + 20, 0x7FFFFFFF, true},
        {"string table link out of range", symtab + 24, 9, true},
        {"string table past the end", strtab + 16, 0xFFFFFFF0, true},
        {"name offset past its string table", strtab + 20, 2, true},
    };
    for (const auto &d : damages) {
        // Starts from an undamaged copy each time, so that a result can be put down to one field.
        auto file = good;
        if (d.wide)
            put_le32(file, d.offset, d.value);
        else
            put_le16(file, d.offset, d.value);
        elf_executable exe;
        ASSERT_EQ(read(file, exe), ELF_OK) << d.what;
        EXPECT_EQ(exe.gp, 0u) << d.what;
        // Shows that the segments were still taken although the symbol was given up.
        EXPECT_EQ(exe.text_address, 0x80010000u) << d.what;
    }
}

TEST(Elf, RefusesWhatTheConsoleCannotRun) {
    const auto good = elf_file{}.bytes();
    // Returns a copy of the good file with one field replaced, 16 bits wide unless asked
    // otherwise. The good file has one program header at 52, so 52 + 16 in the table is its file
    // size and 52 + 20 its memory size.
    auto with = [&good](size_t offset, uint32_t value, bool wide = false) {
        auto file = good;
        if (wide)
            put_le32(file, offset, value);
        else
            put_le16(file, offset, value);
        return file;
    };
    auto with_byte = [&good](size_t offset, uint8_t value) {
        auto file = good;
        file[offset] = value;
        return file;
    };
    // Builds a whole file instead of patching one, for cases about how segments lie to each other.
    // Segments that leave 0x80010000 without file bytes need an entry of their own, unless they
    // are refused for something else first.
    auto layout = [](std::vector<segment> segments, uint32_t entry = 0x80010000) {
        elf_file elf;
        elf.segments = std::move(segments);
        elf.entry = entry;
        return elf.bytes();
    };
    // The <= makes one segment more than the limit. They are 16 bytes long and 0x100 apart, so
    // they do not overlap and their number is the only thing wrong.
    std::vector<segment> too_many;
    for (uint32_t i = 0; i <= ELF_MAX_LOAD_SEGMENTS; ++i)
        too_many.push_back({0x80010000 + 0x100 * i, 16, 16});
    // Without the last one the count is exactly the limit, which the final check of this test
    // expects to be accepted.
    std::vector<segment> as_many_as_taken(too_many.begin(), too_many.end() - 1);

    // Many cases miss by the smallest step. BSS of 0x1F0001 bytes from 0x80010000 ends at
    // 0x80200001, one past RAM, and a segment at 0x800100FF shares one byte with its neighbour. In
    // the padding case the bytes end exactly at 0x80200000, but 0x7FC rounds up to 0x800 and the
    // body would end at 0x80200004.
    const struct {
        const char *what;
        std::vector<uint8_t> file;
        elf_verdict verdict;
    } cases[] = {
        {"the magic alone", {0x7F, 'E', 'L', 'F'}, ELF_HEADER_CUT_SHORT},
        {"header one byte short", std::vector<uint8_t>(good.begin(), good.begin() + 51),
         ELF_HEADER_CUT_SHORT},
        {"64-bit", with_byte(4, 2), ELF_NOT_MIPS32LE},
        {"big-endian", with_byte(5, 2), ELF_NOT_MIPS32LE},
        {"x86", with(18, 3), ELF_NOT_MIPS32LE},
        {"relocatable object", with(16, 1), ELF_NOT_EXECUTABLE},
        {"shared object", with(16, 3), ELF_NOT_EXECUTABLE},
        {"core file", with(16, 4), ELF_NOT_EXECUTABLE},
        {"program headers past the end", with(28, 0xFFFFFFF0, true), ELF_BAD_PROGRAM_HEADERS},
        {"program headers cut short", with(28, static_cast<uint32_t>(good.size() - 16), true),
         ELF_BAD_PROGRAM_HEADERS},
        {"program header entries too small", with(42, 16), ELF_BAD_PROGRAM_HEADERS},
        {"more program headers than the file holds", with(44, 0xFFFF), ELF_BAD_PROGRAM_HEADERS},
        {"segment bytes past the end", with(52 + 16, 0x2000, true), ELF_SEGMENT_CUT_SHORT},
        {"segment offset past the end", with(52 + 4, 0xFFFFFFFF, true), ELF_SEGMENT_CUT_SHORT},
        {"more file bytes than memory", with(52 + 20, 0x800, true), ELF_SEGMENT_FILE_PAST_MEM},
        {"no program headers", with(44, 0), ELF_NO_LOADABLE_SEGMENT},
        {"no PT_LOAD", with(52, 6, true), ELF_NO_LOADABLE_SEGMENT},
        {"BSS alone", layout({{0x80010000, 0, 0x1000}}), ELF_NO_LOADABLE_SEGMENT},
        {"GNU ld's default address", layout({{0x00400000, 16, 16}}, 0x00400000),
         ELF_SEGMENT_OUTSIDE_RAM},
        {"past the end of RAM", layout({{0x801FF000, 0x1000, 0x1001}}), ELF_TOO_LARGE},
        {"BSS past the end of RAM", layout({{0x80010000, 16, 0x1F0001}}), ELF_TOO_LARGE},
        {"memory size wrapping past 4 GiB", layout({{0xA0000000, 16, 0xFFFFFFF0}}), ELF_TOO_LARGE},
        {"a second segment beginning past the end of RAM",
         layout({{0x80010000, 16, 16}, {0x80200000, 16, 16}}), ELF_TOO_LARGE},
        {"a second segment at GNU ld's default address",
         layout({{0x00010000, 16, 16}, {0x00400000, 16, 16}}), ELF_SEGMENT_OUTSIDE_RAM},
        {"run past the end of RAM, loaded inside",
         layout({{0x80010000, 16, 16}, {0x801FFFF0, 0x20, 0x20, 0x80010010}}), ELF_TOO_LARGE},
        {"run outside RAM, loaded inside",
         layout({{0x80010000, 16, 16}, {0x1F800000, 16, 16, 0x80010010}}), ELF_SEGMENT_OUTSIDE_RAM},
        {"loaded in another view than it runs", layout({{0x80010000, 16, 16, 0x00010000}}),
         ELF_SEGMENTS_IN_TWO_VIEWS},
        {"scratchpad", layout({{0x1F800000, 16, 16}}, 0x1F800000), ELF_SEGMENT_OUTSIDE_RAM},
        {"BIOS ROM", layout({{0xBFC00000, 16, 16}}, 0xBFC00000), ELF_SEGMENT_OUTSIDE_RAM},
        {"two views of RAM", layout({{0x80010000, 16, 16}, {0x00020000, 16, 16}}),
         ELF_SEGMENTS_IN_TWO_VIEWS},
        {"overlapping segments", layout({{0x80010000, 0x100, 0x100}, {0x800100FF, 16, 16}}),
         ELF_SEGMENTS_OVERLAP},
        {"loaded into the same memory, run apart",
         layout({{0x80010000, 0x100, 0x100}, {0x80100000, 16, 16, 0x800100F0}}),
         ELF_SEGMENTS_OVERLAP},
        {"a segment's BSS under the next one's bytes",
         layout({{0x80010000, 0x10, 0x200}, {0x80010100, 16, 16}}), ELF_BSS_OVER_LOADED_BYTES},
        {"BSS where it runs over bytes loaded there",
         layout({{0x80010000, 0x100, 0x100}, {0x80010080, 0, 0x10, 0}}), ELF_BSS_OVER_LOADED_BYTES},
        {"too many segments", layout(too_many), ELF_TOO_MANY_SEGMENTS},
        {"entry point in no segment", layout({{0x80010000, 16, 16}}, 0x80000000),
         ELF_ENTRY_OUTSIDE_SEGMENTS},
        {"entry point in the gap", layout({{0x80010000, 16, 16}, {0x80011000, 16, 16}}, 0x80010800),
         ELF_ENTRY_OUTSIDE_SEGMENTS},
        {"entry point in BSS", layout({{0x80010000, 16, 0x100}}, 0x80010010),
         ELF_ENTRY_OUTSIDE_SEGMENTS},
        {"entry point where a segment runs, not where it loads",
         layout({{0x80010000, 16, 16}, {0x80100000, 16, 16, 0x80010010}}, 0x80100000),
         ELF_ENTRY_OUTSIDE_SEGMENTS},
        {"entry point off a word", layout({{0x80010000, 16, 16}}, 0x80010001),
         ELF_ENTRY_MISALIGNED},
        {"load address off a word", layout({{0x80010002, 16, 16}}, 0x80010004),
         ELF_LOAD_MISALIGNED},
        {"BSS below and above",
         layout({{0x80010000, 0, 0x100}, {0x80020000, 16, 16}, {0x80030000, 0, 0x100}}, 0x80020000),
         ELF_BSS_AROUND_BODY},
        {"padding past the end of RAM", layout({{0x801FF804, 0x7FC, 0x7FC}}, 0x801FF804),
         ELF_BODY_PAST_RAM},
    };
    for (const auto &c : cases)
        EXPECT_EQ(verdict_of(c.file), c.verdict) << c.what;
    EXPECT_EQ(verdict_of(layout(as_many_as_taken)), ELF_OK);
}

// A big-endian file is told by what it is: its type and machine are read in its own
// byte order.
TEST(Elf, ReadsTheMachineInTheFilesOwnByteOrder) {
    auto file = elf_file{}.bytes();
    // Byte 5 of the header gives the byte order. Type and machine are swapped to match, so they
    // hold 2 and 8 only when read big-endian; read the other way they would be 0x200 and 0x800.
    file[5] = 2;
    std::swap(file[16], file[17]);
    std::swap(file[18], file[19]);
    elf_executable exe;
    EXPECT_EQ(read(file, exe), ELF_NOT_MIPS32LE);
    // A refusal still leaves these fields filled in, so a caller can say what kind of file it was
    // given.
    EXPECT_EQ(exe.machine, 8);
    EXPECT_EQ(exe.type, 2);
}

// Any range of the body comes from the segments as the whole body has it, so that it
// can be read piece by piece.
TEST(Elf, CopiesAnyRangeOfTheBody) {
    elf_file elf;
    // Loaded, these cover body offsets 0 to 0x123, 0x200 to 0x240 and 0x400 to 0x431. The last two
    // run at the same address, so a range can be resolved only by load address.
    elf.segments = {{0x80010000, 0x123, 0x123},
                    {0x80100000, 0x40, 0x80, 0x80010200},
                    {0x80100000, 0x31, 0x31, 0x80010400}};
    const auto file = elf.bytes();
    const byte_source source = in_memory(file);
    elf_executable exe;
    ASSERT_EQ(read(file, exe), ELF_OK);
    std::vector<uint8_t> body(exe.text_size);
    ASSERT_TRUE(copy_body(source, exe, 0, exe.text_size, body.data()));
    // 0x430 is the last byte of the third segment, 0x400 + 0x30, and 0x431 the first byte of
    // padding behind it.
    EXPECT_EQ(body[0x200], file[exe.segments[1].offset]);
    EXPECT_EQ(body[0x430], file[exe.segments[2].offset + 0x30]);
    EXPECT_EQ(body[0x431], 0);
    // The ranges cross the edges: 0x122 takes one segment byte and one gap byte, 0x3FF takes a gap
    // byte, the whole third segment and a padding byte, and 0x500 is padding up to the end of the
    // body.
    for (const auto &[offset, length] : {std::pair<uint32_t, uint32_t>{0, 1},
                                         {0x100, 0x300},
                                         {0x122, 0x2},
                                         {0x3FF, 0x33},
                                         {0x500, 0x300},
                                         {0, 0x800}}) {
        // Filled with 0xEE so that a gap or padding byte that copy_body() left unwritten would
        // differ from the expected zero.
        std::vector<uint8_t> piece(length, 0xEE);
        ASSERT_TRUE(copy_body(source, exe, offset, length, piece.data()));
        EXPECT_EQ(piece,
                  std::vector<uint8_t>(body.begin() + offset, body.begin() + offset + length))
            << offset << " " << length;
    }
}

// All four bytes are needed: a buffer of three is refused although they match.
TEST(Elf, TellsAnElfFileByItsFirstBytes) {
    const uint8_t elf[] = {0x7F, 'E', 'L', 'F'};
    const uint8_t psexe[] = {'P', 'S', '-', 'X', ' ', 'E', 'X', 'E'};
    EXPECT_TRUE(has_elf_magic(elf, sizeof elf));
    EXPECT_FALSE(has_elf_magic(elf, 3));
    EXPECT_FALSE(has_elf_magic(psexe, sizeof psexe));
}

} // namespace
