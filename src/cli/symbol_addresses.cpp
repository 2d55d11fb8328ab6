#include "cli/symbol_addresses.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/nearest_option.h"
#include "cli/numbers.h"
#include "common/printable.h"
#include "common/reporter.h"
#include "files/input_file.h"

namespace ferrule {

namespace {

// The nearest names an unknown symbol is shown with.
constexpr size_t NEAREST_SYMBOLS = 3;

bool name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '$';
}

bool name_char(char c) {
    return name_start(c) || (c >= '0' && c <= '9');
}

// The length of the name `text` begins with: 0 when it begins with none.
size_t name_length(const char *text) {
    if (!name_start(text[0])) return 0;
    size_t length = 1;
    while (name_char(text[length]))
        ++length;
    return length;
}

// Whether `source` begins as a 32-bit little-endian ELF file.
bool is_elf32_le(const byte_source &source) {
    static constexpr uint8_t MAGIC[] = {0x7F, 'E', 'L', 'F', 1, 1};
    uint8_t start[sizeof MAGIC];
    return read_at(source, 0, start, sizeof start) && memcmp(start, MAGIC, sizeof MAGIC) == 0;
}

const elf_symbol *find_symbol(const symbol_table &table, std::string_view name) {
    const auto found = std::ranges::find_if(
        table.symbols, [name](const elf_symbol &symbol) { return symbol.name == name; });
    return found == table.symbols.end() ? nullptr : &*found;
}

// ", " between the table's names nearest to `name`, fewest slips first, then by name.
std::string nearest_names(const symbol_table &table, std::string_view name) {
    std::vector<std::pair<size_t, const std::string *>> ranked;
    for (const elf_symbol &symbol : table.symbols)
        ranked.emplace_back(slips_between(name, symbol.name), &symbol.name);
    const size_t shown = std::min(NEAREST_SYMBOLS, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<long>(shown), ranked.end(),
                      [](const auto &a, const auto &b) {
                          return a.first != b.first ? a.first < b.first : *a.second < *b.second;
                      });
    std::string names;
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0 && *ranked[i].second == *ranked[i - 1].second) continue;
        names += (names.empty() ? "" : ", ") + printable(ranked[i].second->c_str());
    }
    return names;
}

void report_unknown(const symbol_table &table, const char *option, std::string_view typed) {
    const std::string name = printable(std::string(typed).c_str());
    const auto length = static_cast<int>(name.size());
    if (table.path == nullptr) {
        report(report_level::failure,
               "Unknown symbol '%.*s' for %s: no symbols to look it up in (--symbols FILE, or "
               "an ELF file named by -f)\n",
               length, name.data(), option);
    } else if (table.symbols.empty()) {
        report(report_level::failure, "Unknown symbol '%.*s' for %s: '%s' has no symbols\n", length,
               name.data(), option, table.path);
    } else {
        report(report_level::failure, "Unknown symbol '%.*s' for %s in '%s'; nearest: %s\n", length,
               name.data(), option, table.path, nearest_names(table, name).c_str());
    }
}

// `text`, `length` bytes of which name `symbol`, and the offset behind them if any.
address_reading symbol_address(const elf_symbol &symbol, const char *option, const char *text,
                               size_t length, typed_address &out) {
    uint32_t offset = 0;
    if (text[length] != '\0') parse_offset(text + length + 1, offset);
    const int64_t signed_offset = text[length] == '-' ? -int64_t{offset} : int64_t{offset};
    const int64_t address = int64_t{symbol.value} + signed_offset;
    if (address < 0 || address > int64_t{UINT32_MAX}) {
        report(report_level::failure, "Wrong address '%s' for %s: it leaves 32 bits\n",
               printable(text).c_str(), option);
        return address_reading::unknown;
    }
    out = {static_cast<uint32_t>(address), text[length] == '\0' ? &symbol : nullptr};
    return address_reading::taken;
}

} // namespace

bool names_a_symbol(const char *text) {
    const size_t length = name_length(text);
    if (length == 0) return false;
    if (text[length] == '\0') return true;
    uint32_t offset = 0;
    return (text[length] == '+' || text[length] == '-') && parse_offset(text + length + 1, offset);
}

bool load_symbols(const char *path, bool must, symbol_table &table) {
    file_descriptor file;
    off_t size = 0;
    if (!succeeded(open_input_file_any_size(path, file, size))) return false;
    const byte_source source{.fd = file.get(), .size = static_cast<uint64_t>(size), .name = path};
    if (!is_elf32_le(source)) {
        if (!must) return true;
        report(report_level::failure,
               "Unable to read symbols from '%s': not a 32-bit little-endian ELF file\n",
               printable(path).c_str());
        return false;
    }
    table.path = path;
    if (read_symbols(source, table.symbols) || !must) return true;
    report(report_level::failure, "Unable to read symbols from '%s': it has no symbol table\n",
           printable(path).c_str());
    return false;
}

address_reading resolve_address(const symbol_table &table, const char *option, const char *text,
                                typed_address &out) {
    out = {};
    const size_t length = name_length(text);
    const bool forced_number = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (length > 0 && !forced_number && names_a_symbol(text)) {
        const std::string_view name(text, length);
        if (const elf_symbol *symbol = find_symbol(table, name))
            return symbol_address(*symbol, option, text, length, out);
        if (text[length] == '\0' && parse_address(text, out.address)) return address_reading::taken;
        // -a has always named a number alone: without symbols, a name is a slip as before.
        if (table.path != nullptr || option[1] != 'a') {
            report_unknown(table, option, name);
            return address_reading::unknown;
        }
    } else if (parse_address(text, out.address)) {
        return address_reading::taken;
    }
    report(report_level::failure, "Wrong address '%s'\n", printable(text).c_str());
    return address_reading::wrong;
}

} // namespace ferrule
