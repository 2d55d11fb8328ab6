// Read, write and seek on a file the console has open. Data moves block by
// block between the link and the file, so a request of any length needs no more
// memory than one block.
#include <cstring>

#include "console/pcdrv.h"
#include "console/pcdrv_internal.h"

namespace {

struct file_stream {
    FILE *file;
    uint32_t moved; // bytes the file gave or took
};

// Past the end of the file the console gets zeros.
void read_from_file(void *context, uint32_t, uint8_t *block, uint32_t length) {
    auto *stream = static_cast<file_stream *>(context);
    size_t got = 0;
    if (!feof(stream->file) && !ferror(stream->file)) got = fread(block, 1, length, stream->file);
    memset(block + got, 0, length - got);
    stream->moved += static_cast<uint32_t>(got);
}

void write_to_file(void *context, uint32_t, const uint8_t *block, uint32_t length) {
    auto *stream = static_cast<file_stream *>(context);
    if (stream->file == nullptr) return; // a bad handle: the data is received and dropped
    stream->moved += static_cast<uint32_t>(fwrite(block, 1, length, stream->file));
}

} // namespace

uint32_t pcdrv_read(uint32_t handle, uint32_t length, bool &answered) {
    FILE *file = pcdrv_file(handle);
    if (file == nullptr) return PCDRV_FAILED; // no data phase for a bad handle
    file_stream stream{file, 0};
    block_policy policy = pcdrv_policy();
    answered = send_blocks(length, read_from_file, &stream, policy);
    clearerr(file);
    return stream.moved;
}

uint32_t pcdrv_write(uint32_t handle, uint32_t length, bool &answered) {
    FILE *file = pcdrv_file(handle);
    file_stream stream{file, 0};
    block_policy policy = pcdrv_policy();
    answered = receive_blocks(length, write_to_file, &stream, policy);
    if (file == nullptr) return PCDRV_FAILED;
    // What the console wrote reaches the file now, not at a close that may never come.
    fflush(file);
    return stream.moved;
}

uint32_t pcdrv_seek(uint32_t origin_and_handle, uint32_t offset) {
    const uint32_t handle = origin_and_handle & 0xFFFFFF;
    FILE *file = handle < 16 ? pcdrv_file(handle) : nullptr;
    if (file == nullptr) return PCDRV_FAILED;
    const uint32_t origin = origin_and_handle >> 24;
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    fseek(file, static_cast<int32_t>(offset), whence); // the position below tells the outcome
    return static_cast<uint32_t>(ftell(file));
}
