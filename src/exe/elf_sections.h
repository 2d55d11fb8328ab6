#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/byte_source.h"

namespace ferrule {

// What an ELF executable's section table says beyond its program headers: the `_gp`
// symbol, the sections a refused segment holds, the small-data sections that $gp must
// reach. Loading never depends on it: a table that does not make sense is no table.

// The value of the defined symbol `_gp`; false when the symbol table has none or
// cannot be read.
bool find_gp(const byte_source &source, uint32_t &gp);

// A defined symbol that names code or data, as the symbol table has it.
struct elf_symbol {
    std::string name;
    uint32_t value = 0, size = 0;
};
// Names longer than this are no names a user types, and are passed over.
constexpr size_t ELF_LONGEST_SYMBOL_NAME = 255;

// Appends the symbols of the file's symbol table to `symbols`, in its order; false when
// the file has none that lies in it, or it cannot be read.
bool read_symbols(const byte_source &source, std::vector<elf_symbol> &symbols);

// The names of the allocated sections whose addresses lie in [start, end), each behind
// a space, printable bytes only; "" when the section table does not tell.
void section_names_in(const byte_source &source, uint64_t start, uint64_t end, char *out,
                      size_t out_size);

// A small-data section (.sdata, .sbss, .srdata, .lit4, .lit8): the compiler reaches
// these through $gp with a signed 16-bit offset.
struct small_data_section {
    char name[16] = "";
    uint32_t address = 0, size = 0;
};

// The first allocated small-data section that is not wholly within reach of `gp`, or,
// when `gp_defined` is false, the first one at all. False when there is none.
bool small_data_out_of_reach(const byte_source &source, bool gp_defined, uint32_t gp,
                             small_data_section &found);

} // namespace ferrule
