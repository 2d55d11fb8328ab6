#include "exe/elf_sections.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"

namespace ferrule {

namespace {

constexpr uint32_t SHT_SYMTAB = 2;
constexpr uint32_t SHF_ALLOC = 2;
constexpr size_t ELF_HEADER_SIZE = 52;
// The smallest header accepted. A file may declare larger entries, in which case its own size is
// the stride and only these first 40 bytes are read.
constexpr size_t SECTION_HEADER_SIZE = 40;
constexpr uint32_t SYMBOL_SIZE = 16;
// Symbols read at once: the table is read in pieces, however large it claims to be.
constexpr size_t SYMBOLS_PER_READ = 256;
// $gp-relative loads and stores take a signed 16-bit offset.
constexpr int64_t GP_REACH_BELOW = 0x8000;
// One less than below, as in any signed 16-bit range: with $gp at 0x80018000, the reach is
// 0x80010000 to 0x8001FFFF.
constexpr int64_t GP_REACH_ABOVE = 0x7FFF;

// `entry` is the size of one header in bytes, and `names_index` is the section that holds the
// section names. A `count` of 0 stands for no table: loops over it do nothing and `read_section`
// refuses every index.
struct section_table {
    uint32_t offset = 0, entry = 0, count = 0, names_index = 0;
};

// The section header table, or an empty one when the file has none that makes sense.
section_table sections_of(const byte_source &source) {
    uint8_t header[ELF_HEADER_SIZE];
    if (!read_at(source, 0, header, sizeof header)) return {};
    section_table table{get_le32(header + 32), get_le16(header + 46), get_le16(header + 48),
                        get_le16(header + 50)};
    if (table.count == 0 || table.entry < SECTION_HEADER_SIZE ||
        !in_source(source, table.offset, uint64_t{table.entry} * table.count))
        return {};
    return table;
}

struct section {
    uint32_t type = 0, flags = 0, address = 0, offset = 0, size = 0, link = 0, name = 0;
};

bool read_section(const byte_source &source, const section_table &table, uint32_t index,
                  section &out) {
    uint8_t header[SECTION_HEADER_SIZE];
    if (index >= table.count ||
        !read_at(source, table.offset + uint64_t{table.entry} * index, header, sizeof header))
        return false;
    out = {get_le32(header + 4),  get_le32(header + 8),  get_le32(header + 12),
           get_le32(header + 16), get_le32(header + 20), get_le32(header + 24),
           get_le32(header)};
    return true;
}

// A string table that lies in the file.
struct string_table {
    uint32_t offset = 0, size = 0;
};

bool string_table_of(const byte_source &source, const section_table &table, uint32_t index,
                     string_table &out) {
    section strings;
    if (!read_section(source, table, index, strings) ||
        !in_source(source, strings.offset, strings.size))
        return false;
    out = {strings.offset, strings.size};
    return true;
}

// The name at `name` in `strings`, cut to `out_size` - 1 bytes; false when it does
// not begin inside the table.
bool read_name(const byte_source &source, const string_table &strings, uint32_t name, char *out,
               size_t out_size) {
    if (name >= strings.size) return false;
    const size_t length = std::min<size_t>(out_size - 1, strings.size - name);
    if (!read_at(source, uint64_t{strings.offset} + name, out, length)) return false;
    out[length] = '\0';
    return true;
}

// Accepts the exact name or the name followed by a dot: ".sdata.counter" counts as small data,
// ".sdata2" does not.
bool is_small_data(const char *name) {
    static constexpr const char *NAMES[] = {".sdata", ".sbss", ".srdata", ".lit4", ".lit8"};
    return std::ranges::any_of(NAMES, [name](const char *small) {
        const size_t length = strlen(small);
        return strncmp(name, small, length) == 0 && (name[length] == '\0' || name[length] == '.');
    });
}

// A file has one symbol table: only the first is read, so that a file cannot make the
// search take longer than one pass over it. Calls `visit` with each defined symbol's
// name offset, value, size and type until it returns false; false when there is no
// table that lies in the file, or it cannot be read.
template <class Visit>
bool for_each_symbol(const byte_source &source, string_table &names, Visit visit) {
    const section_table table = sections_of(source);
    section symtab;
    uint32_t i = 0;
    for (; i < table.count; ++i)
        if (read_section(source, table, i, symtab) && symtab.type == SHT_SYMTAB) break;
    if (i == table.count || !in_source(source, symtab.offset, symtab.size) ||
        !string_table_of(source, table, symtab.link, names))
        return false;
    uint8_t symbols[SYMBOLS_PER_READ * SYMBOL_SIZE];
    const uint32_t whole = symtab.size - symtab.size % SYMBOL_SIZE;
    for (uint32_t at = 0; at < whole;) {
        const uint32_t piece = std::min<uint32_t>(whole - at, sizeof symbols);
        if (!read_at(source, uint64_t{symtab.offset} + at, symbols, piece)) return false;
        for (uint32_t s = 0; s < piece; s += SYMBOL_SIZE) {
            const uint8_t *symbol = symbols + s;
            if (get_le16(symbol + 14) == 0) continue; // undefined here
            if (!visit(get_le32(symbol), get_le32(symbol + 4), get_le32(symbol + 8),
                       symbol[12] & 0x0Fu))
                return true;
        }
        at += piece;
    }
    return true;
}

} // namespace

bool find_gp(const byte_source &source, uint32_t &gp) {
    static constexpr char NAME[] = "_gp";
    string_table names;
    bool found = false;
    const bool read =
        for_each_symbol(source, names, [&](uint32_t name, uint32_t value, uint32_t, unsigned) {
            char text[sizeof NAME];
            if (name < names.size && names.size - name >= sizeof NAME &&
                read_at(source, uint64_t{names.offset} + name, text, sizeof text) &&
                memcmp(text, NAME, sizeof NAME) == 0) {
                gp = value;
                found = true;
            }
            return !found;
        });
    return read && found;
}

bool read_symbols(const byte_source &source, std::vector<elf_symbol> &symbols) {
    constexpr unsigned STT_NOTYPE = 0;
    constexpr unsigned STT_OBJECT = 1;
    constexpr unsigned STT_FUNC = 2;
    string_table names;
    return for_each_symbol(source, names,
                           [&](uint32_t name, uint32_t value, uint32_t size, unsigned type) {
                               char text[ELF_LONGEST_SYMBOL_NAME + 1];
                               if ((type == STT_NOTYPE || type == STT_OBJECT || type == STT_FUNC) &&
                                   read_name(source, names, name, text, sizeof text) &&
                                   text[0] != '\0' && strlen(text) < ELF_LONGEST_SYMBOL_NAME)
                                   symbols.push_back({text, value, size});
                               return true;
                           });
}

void section_names_in(const byte_source &source, uint64_t start, uint64_t end, char *out,
                      size_t out_size) {
    constexpr size_t LONGEST_NAME = 32;
    out[0] = '\0';
    const section_table table = sections_of(source);
    string_table names;
    if (!string_table_of(source, table, table.names_index, names)) return;
    size_t used = 0;
    for (uint32_t i = 0; i < table.count; ++i) {
        section header;
        char name[LONGEST_NAME + 1];
        if (!read_section(source, table, i, header) || (header.flags & SHF_ALLOC) == 0 ||
            header.size == 0 || header.address < start || header.address >= end ||
            !read_name(source, names, header.name, name, sizeof name))
            continue;
        char text[LONGEST_NAME + 2] = " ";
        size_t length = 1;
        for (size_t at = 0; name[at] != '\0'; ++at) {
            const auto c = static_cast<uint8_t>(name[at]);
            text[length++] = c > ' ' && c < 0x7F ? static_cast<char>(c) : '?';
        }
        text[length] = '\0';
        if (used + length + 1 > out_size) return;
        memcpy(out + used, text, length + 1);
        used += length;
    }
}

bool small_data_out_of_reach(const byte_source &source, bool gp_defined, uint32_t gp,
                             small_data_section &found) {
    const section_table table = sections_of(source);
    string_table names;
    if (!string_table_of(source, table, table.names_index, names)) return false;
    for (uint32_t i = 0; i < table.count; ++i) {
        section header;
        char name[sizeof found.name];
        if (!read_section(source, table, i, header) || (header.flags & SHF_ALLOC) == 0 ||
            header.size == 0 || !read_name(source, names, header.name, name, sizeof name) ||
            !is_small_data(name))
            continue;
        const int64_t first = header.address;
        const int64_t last = first + header.size - 1;
        if (gp_defined && first >= int64_t{gp} - GP_REACH_BELOW &&
            last <= int64_t{gp} + GP_REACH_ABOVE)
            continue;
        memcpy(found.name, name, sizeof name);
        found.address = header.address;
        found.size = header.size;
        return true;
    }
    return false;
}

} // namespace ferrule
