// Create, open and close: the requests that fill and empty the file table.
#include <cstring>
#include <limits.h>

#include "console/file_table.h"
#include "console/pcdrv.h"
#include "console/pcdrv_internal.h"
#include "console/pcdrv_name.h"

uint32_t pcdrv_create_or_open(uint8_t code, uint32_t access, uint32_t name_length, bool &answered) {
    char name[PATH_MAX];
    bool usable = false;
    if (!receive_name(name_length, name, sizeof name, usable)) {
        answered = false;
        return PCDRV_FAILED;
    }
    if (!usable) return PCDRV_FAILED;

    int slot = FIRST_FILE_HANDLE;
    while (slot < FILE_TABLE_SLOTS && file_table[slot] != nullptr)
        ++slot;
    if (slot == FILE_TABLE_SLOTS) return PCDRV_FAILED;

    const char *mode = "rb+";
    if (code == PCDRV_CREATE)
        mode = "wb+";
    else if (access == 0)
        mode = "rb";
    else if (access == 1)
        mode = "wb";
    file_table[slot] = fopen(name, mode);
    return file_table[slot] != nullptr ? static_cast<uint32_t>(slot) : PCDRV_FAILED;
}

uint32_t pcdrv_close(uint32_t handle) {
    FILE *file = pcdrv_file(handle);
    if (file == nullptr) return PCDRV_FAILED;
    file_table[handle] = nullptr;
    return fclose(file) == 0 ? 0 : PCDRV_FAILED;
}
