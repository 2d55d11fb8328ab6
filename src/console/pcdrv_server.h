#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace ferrule {

// Host files open for the console, indexed by the handle the console uses.
// Handles 0 and 1 are never given out, so at most 14 files are open at once.
constexpr int FILE_TABLE_SLOTS = 16;
constexpr int FIRST_FILE_HANDLE = 2;

// What a stream did last: C streams need a reposition between reading and writing.
enum class stream_use { none, reading, writing };

struct pcdrv_file {
    FILE *stream = nullptr;
    stream_use last = stream_use::none;
    char name[PATH_MAX] = {}; // as looked up below the served directory, for messages
};

// The host side of the console's file requests: its open files and the
// directory every name is looked up in. Closes both when it goes.
struct pcdrv_server {
    std::array<pcdrv_file, FILE_TABLE_SLOTS> file_table{};
    int directory = -1;
    // A data phase was dropped: until a frame whose CRC holds comes, what follows an
    // escape byte may be the console's text and is not answered (pcdrv_resync.h).
    bool resyncing = false;
    // Of the bytes the link gives back next, how many are the console's text only, never
    // the start of a request: those of a dropped phase, and those read after an escape
    // byte whose frame did not hold.
    int unframed = 0;

    pcdrv_server() = default;
    pcdrv_server(const pcdrv_server &) = delete;
    pcdrv_server &operator=(const pcdrv_server &) = delete;
    ~pcdrv_server();
};

// Opens `path` (the current directory when null) as a directory to serve. Returns the
// descriptor, or -1 with errno set when it is missing, not a directory or cannot be
// entered.
int pcdrv_open_directory(const char *path);

// Serves the directory `fd` (from pcdrv_open_directory), which the server then owns.
void pcdrv_serve(pcdrv_server &server, int fd);

// Both: false with errno set when the directory cannot be opened.
bool pcdrv_serve_directory(pcdrv_server &server, const char *path);

// The open file in slot `handle`, or null when the handle names none.
pcdrv_file *pcdrv_slot(pcdrv_server &server, uint32_t handle);

// Closes every host file the console has open; each keeps what was written to it.
void pcdrv_close_all(pcdrv_server &server);

// A reset ended the program that made the requests: its files are closed, and a data
// phase it dropped is no reason to doubt what the next program sends.
void pcdrv_forget_program(pcdrv_server &server);

} // namespace ferrule
