/*
 * Turns the address texts of the command line into numbers and complete peek and poke requests,
 * stored back into the options. A symbol table is loaded first, and only when an address in use
 * may be a name; the -a, --peek and --poke texts are then resolved against it. Peek and poke
 * ranges must also lie in console RAM, which is checked once their size is known. The first
 * failure ends the work and decides the verdict.
 */
#include "cli/inspect_requests.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cli/numbers.h"
#include "cli/symbol_addresses.h"
#include "common/memory_map.h"
#include "common/printable.h"
#include "common/reporter.h"

namespace ferrule {

namespace {

const char *width_name(value_width width) {
    switch (width) {
    case value_width::u8:
        return "u8";
    case value_width::u16:
        return "u16";
    case value_width::u32:
        return "u32";
    case value_width::bytes:
        break;
    }
    return "bytes";
}

// In other modes a given -a is neither resolved nor a reason to load symbols, so a bad one cannot
// stop the run.
bool uses_address_option(operation mode) {
    return mode == operation::upload || mode == operation::download || mode == operation::flash;
}

// The address part of each --poke, up to its "=".
std::string poke_address_text(const char *poke) {
    const char *equals = strchr(poke, '=');
    return {poke, equals != nullptr ? static_cast<size_t>(equals - poke) : strlen(poke)};
}

// Whether any address the run uses may name a symbol, so that a table is wanted.
bool names_any_symbol(const cli_options &options) {
    if (options.address_text != nullptr && uses_address_option(options.mode) &&
        names_a_symbol(options.address_text))
        return true;
    if (options.mode == operation::peek) return names_a_symbol(options.peek_text);
    if (options.mode != operation::poke) return false;
    return std::ranges::any_of(options.poke_texts, [](const char *poke) {
        return names_a_symbol(poke_address_text(poke).c_str());
    });
}

// Console RAM only: the monitor would read or write whatever else lies at an address,
// hardware registers included. The VRAM window is said by the run that reads it.
bool in_ram(const char *option, uint32_t address, uint32_t size) {
    if (in_console_ram(address, size)) return true;
    report(report_level::failure,
           "%s: %u bytes at 0x%X do not lie in console RAM (2 MiB at 0x80000000, or its "
           "mirrors at 0x00000000 and 0xA0000000)\n",
           option, size, address);
    return false;
}

bool take_peek(const symbol_table &table, cli_options &options) {
    typed_address at;
    if (resolve_address(table, "--peek", options.peek_text, at) != address_reading::taken)
        return false;
    // An explicit size wins over the symbol's own size, and the default serves plain numbers and
    // symbols of size 0.
    uint32_t size = DEFAULT_PEEK_SIZE;
    if (options.size > 0)
        size = static_cast<uint32_t>(options.size);
    else if (at.symbol != nullptr && at.symbol->size > 0)
        size = at.symbol->size;
    const auto width = static_cast<uint32_t>(options.as);
    // The width is the value's size in bytes, and 0 means raw bytes, which also keeps the
    // remainder from dividing by zero. With u32, 8 bytes pass as two values, while 6 leave a
    // remainder of 2 and are refused, even when the 6 came from the symbol.
    if (width > 0 && size % width != 0) {
        report(report_level::failure, "--peek: %u bytes are no whole number of %s values\n", size,
               width_name(options.as));
        return false;
    }
    if (!in_ram("--peek", at.address, size)) return false;
    options.peek = {at.address, size, options.as};
    return true;
}

bool take_poke(const symbol_table &table, const char *poke, cli_options &options) {
    const std::string address_text = poke_address_text(poke);
    typed_address at;
    if (resolve_address(table, "--poke", address_text.c_str(), at) != address_reading::taken)
        return false;
    // The value starts just past the '=', which the text must hold: in "0x80010000=255" the
    // address part is 10 characters, so the value begins at index 11.
    const char *value = poke + address_text.size() + 1;
    poke_write write{.address = at.address, .bytes = {}, .as_given = value};
    const auto width = static_cast<unsigned>(options.as);
    const bool read = width == 0 ? parse_hex_bytes(value, write.bytes)
                                 : parse_little_endian(value, width, write.bytes);
    // The upper bound in the message follows from the width: for u16 it is (1 << 16) - 1, or
    // 0xFFFF. The shift is done in 64 bits because u32 shifts by 32, which would not fit a 32-bit
    // type.
    if (!read) {
        if (width == 0)
            report(report_level::failure,
                   "Wrong value '%s' for --poke: pairs of hex digits, as deadbeef\n",
                   printable(value).c_str());
        else
            report(report_level::failure,
                   "Wrong value '%s' for --poke: a %s from 0 to 0x%llX, decimal or 0x hex\n",
                   printable(value).c_str(), width_name(options.as), (1ULL << (8 * width)) - 1);
        return false;
    }
    if (!in_ram("--poke", at.address, static_cast<uint32_t>(write.bytes.size()))) return false;
    options.pokes.push_back(std::move(write));
    return true;
}

} // namespace

line_verdict take_addresses(cli_options &options) {
    symbol_table table;
    if (names_any_symbol(options)) {
        // A symbols file that was named takes precedence over the -f file. Standard input is not
        // read for symbols, nor is a file that the operation writes, since that one is output.
        if (options.symbols_path != nullptr) {
            if (!load_symbols(options.symbols_path, true, table)) return line_verdict::misnamed;
        } else if (options.file_path != nullptr && strcmp(options.file_path, "-") != 0 &&
                   !options.input_from_stdin && !operation_writes_file(options.mode)) {
            // The -f file, when it is an ELF file: the program the addresses are in.
            if (!load_symbols(options.file_path, false, table)) return line_verdict::misnamed;
        }
    }
    if (options.address_text != nullptr && uses_address_option(options.mode)) {
        typed_address at;
        // The two failures differ for the caller: refused brings the usage text, misnamed does
        // not. For --peek and --poke both end as misnamed.
        switch (resolve_address(table, "-a", options.address_text, at)) {
        case address_reading::taken:
            break;
        case address_reading::wrong:
            return line_verdict::refused;
        case address_reading::unknown:
            return line_verdict::misnamed;
        }
        options.address = at.address;
    }
    // Stays true for modes without a peek or poke. The pokes are taken in the order given and stop
    // at the first bad one, so one failure is reported; those accepted before it remain in the
    // options.
    bool taken = true;
    if (options.mode == operation::peek) taken = take_peek(table, options);
    if (options.mode == operation::poke)
        taken = std::ranges::all_of(
            options.poke_texts, [&](const char *poke) { return take_poke(table, poke, options); });
    return taken ? line_verdict::run : line_verdict::misnamed;
}

} // namespace ferrule
