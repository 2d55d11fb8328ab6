/*
 * Keeps the descriptor of the served directory and the table of open files, and releases both. A
 * slot counts as open exactly while its stream is non-null, so closing a file clears its slot too.
 */
#include "console/pcdrv_server.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ferrule {

pcdrv_server::~pcdrv_server() {
    pcdrv_close_all(*this);
    if (directory >= 0) close(directory);
}

int pcdrv_open_directory(const char *path) {
    // O_PATH: a directory the user may enter but not list is still one to serve.
    const int fd = open(path != nullptr ? path : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (faccessat(fd, ".", X_OK, AT_EACCESS) != 0) {
        // close may overwrite errno, which must still tell why the directory was refused.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

void pcdrv_serve(pcdrv_server &server, int fd) {
    if (server.directory >= 0) close(server.directory);
    server.directory = fd;
}

bool pcdrv_serve_directory(pcdrv_server &server, const char *path) {
    // The new directory is opened first, so a failure leaves the former one served.
    const int fd = pcdrv_open_directory(path);
    if (fd < 0) return false;
    pcdrv_serve(server, fd);
    return true;
}

pcdrv_file *pcdrv_slot(pcdrv_server &server, uint32_t handle) {
    // The handle is the console's number, so it is bounded before it indexes the table.
    if (handle >= FILE_TABLE_SLOTS) return nullptr;
    pcdrv_file &slot = server.file_table[handle];
    return slot.stream != nullptr ? &slot : nullptr;
}

void pcdrv_close_all(pcdrv_server &server) {
    for (pcdrv_file &slot : server.file_table) {
        if (slot.stream != nullptr) fclose(slot.stream);
        slot = pcdrv_file{};
    }
}

void pcdrv_forget_program(pcdrv_server &server) {
    pcdrv_close_all(server);
    server.resyncing = false;
}

} // namespace ferrule
