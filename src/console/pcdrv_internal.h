#pragma once
#include <cstdint>
#include <cstdio>

#include "link/block_transfer.h"

// The console decides when a data phase ends, so the server resends without
// limit and shows no progress.
inline block_policy pcdrv_policy() {
    return {false, -1};
}

// The file in slot `handle`, or null when the handle names no open file.
FILE *pcdrv_file(uint32_t handle);

// Each returns the reply. `answered` turns false when the data phase broke off,
// after which no reply may be sent.
uint32_t pcdrv_create_or_open(uint8_t code, uint32_t access, uint32_t name_length, bool &answered);
uint32_t pcdrv_close(uint32_t handle);
uint32_t pcdrv_read(uint32_t handle, uint32_t length, bool &answered);
uint32_t pcdrv_write(uint32_t handle, uint32_t length, bool &answered);
uint32_t pcdrv_seek(uint32_t origin_and_handle, uint32_t offset);
