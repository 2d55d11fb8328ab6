// Writes a small PS-EXE for the demo and the tests: a 2048-byte header and a body
// that loops forever. The virtual console does not run MIPS code, so the body's
// content only has to be plausible; the header is what ferrule reads.
//   make_sample_exe OUTPUT
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t HEADER_SIZE = 2048;
constexpr std::size_t BODY_SIZE = 2048;
constexpr uint32_t LOAD_ADDRESS = 0x80010000;
constexpr uint32_t STACK_ADDRESS = 0x801FFFF0;

// Header offsets of the fields a loader reads.
constexpr std::size_t INITIAL_PC = 16;
constexpr std::size_t INITIAL_GP = 20;
constexpr std::size_t TEXT_ADDRESS = 24;
constexpr std::size_t TEXT_SIZE = 28;
constexpr std::size_t STACK_BASE = 48;
constexpr std::size_t MARKER = 76;

// Real files carry their licensing region's text here; this one says what it is instead.
constexpr char MARKER_TEXT[] = "ferrule sample PS-EXE, not a licensed program";

// MIPS: "j LOAD_ADDRESS" (a jump to itself) with a no-op in its delay slot.
constexpr uint32_t JUMP_TO_SELF = (2u << 26) | ((LOAD_ADDRESS >> 2) & 0x03FFFFFFu);
constexpr uint32_t NOP = 0;

void put_le32(std::vector<uint8_t> &out, std::size_t offset, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> sample_exe() {
    std::vector<uint8_t> exe(HEADER_SIZE + BODY_SIZE, 0);
    memcpy(exe.data(), "PS-X EXE", 8);
    put_le32(exe, INITIAL_PC, LOAD_ADDRESS);
    put_le32(exe, INITIAL_GP, 0);
    put_le32(exe, TEXT_ADDRESS, LOAD_ADDRESS);
    put_le32(exe, TEXT_SIZE, static_cast<uint32_t>(BODY_SIZE));
    put_le32(exe, STACK_BASE, STACK_ADDRESS);
    memcpy(exe.data() + MARKER, MARKER_TEXT, sizeof MARKER_TEXT);
    put_le32(exe, HEADER_SIZE, JUMP_TO_SELF);
    put_le32(exe, HEADER_SIZE + 4, NOP); // the rest of the body is no-ops too
    return exe;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample_exe OUTPUT\n");
        return 2;
    }
    const std::vector<uint8_t> exe = sample_exe();
    FILE *out = fopen(argv[1], "wb");
    if (out == nullptr) {
        perror(argv[1]);
        return 1;
    }
    const bool written = fwrite(exe.data(), 1, exe.size(), out) == exe.size();
    if (fclose(out) != 0 || !written) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
