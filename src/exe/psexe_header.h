#pragma once
#include <cstddef>
#include <cstdint>

namespace ferrule {

// The 2048-byte header of a PS-EXE, as the console's loaders read it: the signature,
// then little-endian words at fixed offsets. The PS-EXE reader and the ELF converter
// both go through these.
constexpr uint32_t PSEXE_HEADER_SIZE = 2048;
constexpr uint8_t PSEXE_SIGNATURE[] = {'P', 'S', '-', 'X', ' ', 'E', 'X', 'E'};
constexpr char PSEXE_SIGNATURE_TEXT[] = "PS-X EXE";

// The header's bytes 16 to 75 (entry point, $gp, load address and size, BSS, stack, the
// loader's scratch words) go to the monitor unread with the execute command.
constexpr uint32_t PSEXE_EXEC_INFO_OFFSET = 0x10;
constexpr uint32_t PSEXE_EXEC_INFO_SIZE = 60;

// The words ferrule reads or writes; the others are left zero.
struct psexe_header {
    uint32_t entry = 0;        // pc0
    uint32_t gp = 0;           // gp0
    uint32_t text_address = 0; // t_addr: where the body loads
    uint32_t text_size = 0;    // t_size: the body the program needs
    uint32_t bss_address = 0;  // b_addr: memory the loader clears
    uint32_t bss_size = 0;     // b_size
    uint32_t stack_top = 0;    // s_addr, with s_size 0
};

// Whether the file begins with the PS-EXE signature.
bool has_psexe_signature(const uint8_t *file, size_t size);

// The header's words; `header` holds PSEXE_HEADER_SIZE bytes.
psexe_header read_psexe_header(const uint8_t *header);

// Writes the signature and the words into `header`, PSEXE_HEADER_SIZE bytes that the
// caller has zeroed.
void write_psexe_header(uint8_t *header, const psexe_header &fields);

// Files that begin like this are ELF files.
constexpr uint8_t ELF_MAGIC[] = {0x7F, 'E', 'L', 'F'};
bool has_elf_magic(const uint8_t *file, size_t size);

} // namespace ferrule
