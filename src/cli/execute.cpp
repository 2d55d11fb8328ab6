#include <cstdio>

#include "cli/actions.h"
#include "link/send_command.h"

namespace {
constexpr int32_t PSEXE_HEADER_SIZE = 2048;
constexpr int PSEXE_LOAD_ADDRESS_OFFSET = 24;
// The monitor takes the header's bytes 16 to 75 with the execute command.
constexpr int PSEXE_EXEC_INFO_OFFSET = 16;
constexpr uint32_t PSEXE_EXEC_INFO_SIZE = 60;

uint32_t get_le32(const uint8_t *in) {
    return in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}
} // namespace

bool check_psexe(const char *path, int32_t size) {
    if (size >= PSEXE_HEADER_SIZE) return true;
    printf("File '%s' is too short for a PS-EXE: %d bytes, the header alone takes %d\n", path, size,
           PSEXE_HEADER_SIZE);
    return false;
}

action_result run_execute(link_context &link, const cli_options &options, const uint8_t *file) {
    const auto body_size = static_cast<uint32_t>(options.size - PSEXE_HEADER_SIZE);
    const uint32_t load_address = get_le32(file + PSEXE_LOAD_ADDRESS_OFFSET);
    printf("Uploading %u bytes to 0x%X...\n", body_size, load_address);
    bool ok = send_command(link, CMD_UPLOAD, const_cast<uint8_t *>(file + PSEXE_HEADER_SIZE),
                           load_address, body_size);
    if (ok) {
        puts("\nExecuting...");
        ok = send_command(link, CMD_EXECUTE, const_cast<uint8_t *>(file + PSEXE_EXEC_INFO_OFFSET),
                          0, PSEXE_EXEC_INFO_SIZE);
    }
    return ok ? ACTION_DONE : ACTION_LINK_FAILURE;
}
