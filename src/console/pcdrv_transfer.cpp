// Read, write and seek on a file the console has open. Data moves block by
// block between the link and the file, so a request of any length needs no more
// memory than one block.
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "common/printable.h"
#include "console/pcdrv.h"
#include "console/pcdrv_resync.h"
#include "link/protocol.h"

namespace ferrule {

namespace {

struct file_stream {
    FILE *file;
    uint32_t moved; // bytes the file gave or took
    bool failed;    // the file refused a write: the rest is received and dropped
};

// C streams want a reposition between reading and writing; a failed read or
// write leaves the stream's error set, which would fail every later call.
void prepare(pcdrv_file &file, stream_use use) {
    if (file.last != stream_use::none && file.last != use) fseek(file.stream, 0, SEEK_CUR);
    clearerr(file.stream);
    file.last = use;
}

// Past the end of the file, or after it fails, the console gets zeros: the reply
// says how many bytes are the file's.
bool read_from_file(void *context, uint32_t, uint8_t *block, uint32_t length) {
    auto *stream = static_cast<file_stream *>(context);
    size_t got = 0;
    if (!feof(stream->file) && !ferror(stream->file)) got = fread(block, 1, length, stream->file);
    memset(block + got, 0, length - got);
    stream->moved += static_cast<uint32_t>(got);
    return true;
}

void write_to_file(void *context, uint32_t, const uint8_t *block, uint32_t length) {
    auto *stream = static_cast<file_stream *>(context);
    if (stream->file == nullptr || stream->failed) return;
    // The stream is unbuffered, so what fwrite counts has reached the file.
    const size_t put = fwrite(block, 1, length, stream->file);
    stream->moved += static_cast<uint32_t>(put);
    stream->failed = put < length;
}

// "write to handle 2 ("log.bin")", for a message about the request.
std::string on_handle(const char *request, uint32_t handle, const pcdrv_file *file) {
    return std::string(request) + " handle " + std::to_string(handle) +
           (file != nullptr ? " (\"" + printable(file->name) + "\")" : " (no file)");
}

} // namespace

uint32_t pcdrv_read(link_context &link, pcdrv_server &server, uint32_t handle, uint32_t length,
                    bool &answered) {
    pcdrv_file *file = pcdrv_slot(server, handle);
    if (file == nullptr) return PCDRV_FAILED; // no data phase for a bad handle
    prepare(*file, stream_use::reading);
    file_stream stream{file->stream, 0, false};
    block_policy policy = pcdrv_policy();
    const off_t before = ftello(file->stream);
    answered = send_blocks(link, length, read_from_file, &stream, policy);
    if (!answered) {
        // The console gets no reply, so to it the read did not happen, whatever blocks it
        // took: the file goes back to where the read began, so that the console's next
        // read gets the bytes it asked for this time.
        if (before >= 0) fseeko(file->stream, before, SEEK_SET);
        file->last = stream_use::none;
        pcdrv_phase_dropped(link, server, on_handle("read from", handle, file).c_str(),
                            policy.confirmed, length);
    }
    clearerr(file->stream);
    return stream.moved;
}

uint32_t pcdrv_write(link_context &link, pcdrv_server &server, uint32_t handle, uint32_t length,
                     bool &answered) {
    pcdrv_file *file = pcdrv_slot(server, handle);
    if (file != nullptr) prepare(*file, stream_use::writing);
    file_stream stream{file != nullptr ? file->stream : nullptr, 0, false};
    block_policy policy = pcdrv_policy();
    answered = receive_blocks(link, length, write_to_file, &stream, policy);
    if (!answered)
        pcdrv_phase_dropped(link, server, on_handle("write to", handle, file).c_str(),
                            policy.confirmed, length);
    if (file == nullptr) return PCDRV_FAILED; // the data has been received and dropped
    clearerr(file->stream);
    return stream.moved;
}

uint32_t pcdrv_seek(pcdrv_server &server, uint32_t origin_and_handle, uint32_t offset) {
    const uint32_t handle = origin_and_handle & 0xFFFFFF;
    pcdrv_file *file = pcdrv_slot(server, handle);
    if (file == nullptr) return PCDRV_FAILED;
    const uint32_t origin = origin_and_handle >> 24;
    off_t base = 0;
    if (origin == 1) {
        base = ftello(file->stream);
    } else if (origin > 1) {
        // The stream is unbuffered: the file's size is its end.
        struct stat info {};
        base = fstat(fileno(file->stream), &info) == 0 ? info.st_size : -1;
    }
    if (base < 0) return PCDRV_FAILED;
    // A position the reply cannot carry is refused and the file left where it was, rather
    // than answered modulo 4 GiB: the console would take it for another place in the file.
    // 0xFFFFFFFF itself reads as the failure answer.
    const int64_t target = static_cast<int64_t>(base) + static_cast<int32_t>(offset);
    if (target < 0 || target >= static_cast<int64_t>(PCDRV_FAILED)) return PCDRV_FAILED;
    clearerr(file->stream);
    if (fseeko(file->stream, static_cast<off_t>(target), SEEK_SET) != 0) return PCDRV_FAILED;
    file->last = stream_use::none; // a seek is the reposition both directions need
    return static_cast<uint32_t>(target);
}

} // namespace ferrule
