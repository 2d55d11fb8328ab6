// Create, open and close: the requests that fill and empty the file table.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/pcdrv.h"
#include "console/pcdrv_name.h"
#include "console/pcdrv_resync.h"
#include "link/protocol.h"

namespace ferrule {

namespace {

struct open_mode {
    int flags;
    const char *stdio;
};

open_mode mode_for(uint8_t code, uint32_t access) {
    if (code == PCDRV_CREATE) return {O_RDWR | O_CREAT | O_TRUNC, "wb+"};
    if (access == 0) return {O_RDONLY, "rb"};
    if (access == 1) return {O_WRONLY | O_CREAT | O_TRUNC, "wb"};
    return {O_RDWR, "rb+"};
}

// Only regular files are served: a FIFO would block the server, a device or a
// socket is nothing a console program should reach. Checked before the open, so
// that opening has no side effect on such a node, and again on what was opened,
// which is what counts. O_NONBLOCK keeps a FIFO put in place between the two
// from blocking. When it fails, why in `why`.
FILE *open_regular(int directory, const char *name, open_mode mode, std::string &why) {
    constexpr const char *NOT_REGULAR = "not a regular file";
    struct stat info {};
    if (fstatat(directory, name, &info, 0) == 0 && !S_ISREG(info.st_mode)) {
        why = NOT_REGULAR;
        return nullptr;
    }
    const int fd = openat(directory, name, mode.flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = strerror(errno);
        return nullptr;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        why = S_ISREG(info.st_mode) ? strerror(errno) : NOT_REGULAR;
        close(fd);
        return nullptr;
    }
    FILE *stream = fdopen(fd, mode.stdio);
    if (stream == nullptr) {
        why = strerror(errno);
        close(fd);
        return nullptr;
    }
    // Unbuffered: each write the console asks for reaches the file at once, and
    // the count it is answered with is the count the file took.
    setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

// Why a name the console sent may not be looked up.
const char *name_refusal(const received_name &name, uint32_t length) {
    if (length == 0) return "refused: an empty name";
    if (length > sizeof name.text) return "refused: the name is too long";
    if (memchr(name.text, '\0', length) == nullptr) return "refused: no 0 byte ends the name";
    if (name.text[0] == '/') return "refused: an absolute path";
    return "refused: a \"..\" part";
}

} // namespace

pcdrv_reply pcdrv_create_or_open(link_context &link, pcdrv_server &server,
                                 const pcdrv_request &request) {
    const uint32_t name_length = request.second;
    pcdrv_reply reply;
    received_name name;
    if (!receive_name(link, name_length, name)) {
        pcdrv_phase_dropped(link, server, request.code == PCDRV_CREATE ? "create" : "open",
                            name.arrived, name_length);
        reply.answered = false;
        return reply;
    }
    // As far as its 0 byte, or as much as came.
    reply.name.assign(name.text,
                      strnlen(name.text, std::min<size_t>(name_length, sizeof name.text)));
    if (!name.usable) {
        reply.why = name_refusal(name, name_length);
        return reply;
    }

    int slot = FIRST_FILE_HANDLE;
    while (slot < FILE_TABLE_SLOTS && server.file_table[slot].stream != nullptr)
        ++slot;
    if (slot == FILE_TABLE_SLOTS) {
        reply.why = "no free handle: every one is open";
        return reply;
    }

    FILE *stream =
        open_regular(server.directory, name.text, mode_for(request.code, request.first), reply.why);
    if (stream == nullptr) return reply;
    pcdrv_file &file = server.file_table[slot];
    file = pcdrv_file{};
    file.stream = stream;
    snprintf(file.name, sizeof file.name, "%s", name.text);
    reply.value = static_cast<uint32_t>(slot);
    return reply;
}

uint32_t pcdrv_close(pcdrv_server &server, uint32_t handle) {
    pcdrv_file *file = pcdrv_slot(server, handle);
    if (file == nullptr) return PCDRV_FAILED;
    FILE *stream = file->stream;
    *file = pcdrv_file{};
    return fclose(stream) == 0 ? 0 : PCDRV_FAILED;
}

} // namespace ferrule
