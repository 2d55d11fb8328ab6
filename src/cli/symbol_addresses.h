#pragma once
#include <cstdint>
#include <vector>

#include "exe/elf_sections.h"

namespace ferrule {

// The symbols an address on the command line may name: those of the ELF file of
// --symbols, or of the -f file when it is an ELF file.
struct symbol_table {
    const char *path = nullptr; // the file they were read from; null when there is none
    std::vector<elf_symbol> symbols;
};

// Whether `text` reads as NAME, NAME+OFFSET or NAME-OFFSET: a name begins with a letter,
// "_", "." or "$" and goes on with those or digits; the offset is decimal or 0x hex.
bool names_a_symbol(const char *text);

// Reads the symbols of the ELF file `path` into `table`. Says why and returns false when
// the file cannot be opened, or, with `must`, is no ELF file with a symbol table;
// without `must` such a file leaves `table` without symbols and is no failure.
bool load_symbols(const char *path, bool must, symbol_table &table);

// An address as typed, worked out: a number, or a symbol's value and the offset. A name
// that is also a hex number is the symbol when the table has it; "0x" makes it a number.
struct typed_address {
    uint32_t address = 0;
    const elf_symbol *symbol = nullptr; // the symbol it names with no offset, or null
};

enum class address_reading {
    taken,
    wrong,   // neither a number nor a name there are symbols for: a slip on the line
    unknown, // a name the table lacks, or a name and offset that leave 32 bits
};

// Works out `text` for `option` (as its messages name it); says why it cannot: a name the
// table lacks comes with the nearest names it has.
address_reading resolve_address(const symbol_table &table, const char *option, const char *text,
                                typed_address &out);

} // namespace ferrule
