/*
 * Converts between the raw PS-EXE header and `psexe_header`, and recognises PS-EXE and ELF files
 * by their first bytes. Reading and writing share one set of offsets, so the two stay in step.
 */
#include "exe/psexe_header.h"

#include <cstring>

#include "common/byte_order.h"

namespace ferrule {

namespace {

// Offsets from the start of the file, not from the exec info at 0x10. The gap between 0x1C and
// 0x28 holds words that are neither read nor written.
constexpr size_t ENTRY_OFFSET = 0x10;
constexpr size_t GP_OFFSET = 0x14;
constexpr size_t TEXT_ADDRESS_OFFSET = 0x18;
constexpr size_t TEXT_SIZE_OFFSET = 0x1C;
constexpr size_t BSS_ADDRESS_OFFSET = 0x28;
constexpr size_t BSS_SIZE_OFFSET = 0x2C;
constexpr size_t STACK_TOP_OFFSET = 0x30;

} // namespace

bool has_psexe_signature(const uint8_t *file, size_t size) {
    // The size test guards the comparison: a 7-byte file is refused without reading an eighth
    // byte. The signature array has no terminator, so its size is exactly 8.
    return size >= sizeof PSEXE_SIGNATURE &&
           memcmp(file, PSEXE_SIGNATURE, sizeof PSEXE_SIGNATURE) == 0;
}

psexe_header read_psexe_header(const uint8_t *header) {
    psexe_header fields;
    fields.entry = get_le32(header + ENTRY_OFFSET);
    fields.gp = get_le32(header + GP_OFFSET);
    fields.text_address = get_le32(header + TEXT_ADDRESS_OFFSET);
    fields.text_size = get_le32(header + TEXT_SIZE_OFFSET);
    fields.bss_address = get_le32(header + BSS_ADDRESS_OFFSET);
    fields.bss_size = get_le32(header + BSS_SIZE_OFFSET);
    fields.stack_top = get_le32(header + STACK_TOP_OFFSET);
    return fields;
}

// Touches only the signature and seven words; whatever else the buffer holds stays as it was.
void write_psexe_header(uint8_t *header, const psexe_header &fields) {
    memcpy(header, PSEXE_SIGNATURE, sizeof PSEXE_SIGNATURE);
    put_le32(header + ENTRY_OFFSET, fields.entry);
    put_le32(header + GP_OFFSET, fields.gp);
    put_le32(header + TEXT_ADDRESS_OFFSET, fields.text_address);
    put_le32(header + TEXT_SIZE_OFFSET, fields.text_size);
    put_le32(header + BSS_ADDRESS_OFFSET, fields.bss_address);
    put_le32(header + BSS_SIZE_OFFSET, fields.bss_size);
    put_le32(header + STACK_TOP_OFFSET, fields.stack_top);
}

bool has_elf_magic(const uint8_t *file, size_t size) {
    return size >= sizeof ELF_MAGIC && memcmp(file, ELF_MAGIC, sizeof ELF_MAGIC) == 0;
}

} // namespace ferrule
