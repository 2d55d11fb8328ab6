// The PCDRV file server fed with whatever the console may send: request frames,
// names, lengths, data blocks and CRC bytes all come from the fuzz input, as the
// console loop would meet them; what the server writes back is swallowed.
//
// Each input is served from a fresh directory inside a sandbox that also holds
// a link pointing back into it ("self -> ."), the way a user may set one up.
// After every request, each file the server holds open must really lie inside
// the served directory, as the kernel resolves it (/proc/self/fd), whatever
// names and links led there; nothing may appear beside the served directory,
// and no file may stay open once the server has closed everything.
// libFuzzer's -rss_limit_mb and -malloc_limit_mb bound memory.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/pcdrv.h"
#include "fake_adapter.h"
#include "link/command_frame.h"

namespace {

std::string sandbox;
std::string served; // its real path

[[noreturn]] void finding(const char *what, const char *detail) {
    fprintf(stderr, "fuzz_pcdrv: %s: %s\n", what, detail);
    abort();
}

int lowest_fd() {
    const int fd = open("/dev/null", O_RDONLY);
    close(fd);
    return fd;
}

class console_bytes : public fake_console {
  public:
    console_bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    int read(uint8_t *buffer, int size) override {
        const size_t n = std::min(static_cast<size_t>(size), size_ - position_);
        memcpy(buffer, data_ + position_, n);
        position_ += n;
        return static_cast<int>(n);
    }
    int write(const uint8_t *, int size) override { return size; }
    bool exhausted() const { return position_ == size_; }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t position_ = 0;
};

// Where the kernel says each open file is.
void check_open_files(const pcdrv_server &server) {
    for (const pcdrv_file &slot : server.file_table) {
        if (slot.stream == nullptr) continue;
        const std::string link = "/proc/self/fd/" + std::to_string(fileno(slot.stream));
        char target[PATH_MAX + 1];
        const ssize_t size = readlink(link.c_str(), target, PATH_MAX);
        if (size < 0) finding("readlink", strerror(errno));
        target[size] = '\0';
        if (strncmp(target, served.c_str(), served.size()) != 0 || target[served.size()] != '/')
            finding("a file open outside the served directory", target);
        struct stat info {};
        if (fstat(fileno(slot.stream), &info) != 0 || !S_ISREG(info.st_mode))
            finding("an open file that is not a regular file", target);
    }
}

// Removes what the server created, and finds anything it should not have.
void clear_served() {
    DIR *dir = opendir(served.c_str());
    if (dir == nullptr) finding("served directory gone", served.c_str());
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "self") continue;
        if (unlink((served + "/" + name).c_str()) != 0)
            finding("not a plain file in the served directory", name.c_str());
    }
    closedir(dir);
    dir = opendir(sandbox.c_str());
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "served")
            finding("created outside the served directory", name.c_str());
    }
    closedir(dir);
}

void remove_sandbox() {
    clear_served();
    unlink((served + "/self").c_str());
    rmdir(served.c_str());
    rmdir(sandbox.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char pattern[] = "/tmp/ferrule-fuzz-pcdrv-XXXXXX";
    if (mkdtemp(pattern) == nullptr) finding("mkdtemp", strerror(errno));
    char resolved[PATH_MAX];
    if (realpath(pattern, resolved) == nullptr) finding("realpath", strerror(errno));
    sandbox = resolved;
    served = sandbox + "/served";
    if (mkdir(served.c_str(), 0700) != 0 || symlink(".", (served + "/self").c_str()) != 0)
        finding("served directory", strerror(errno));
    // A seek far out and a write there would make a file as large as the offset: the
    // write fails instead, as on a full disk (libFuzzer runs with -handle_xfsz=0).
    signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{16 << 20, 16 << 20};
    setrlimit(RLIMIT_FSIZE, &bound);
    atexit(remove_sandbox);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int lowest_free_fd = lowest_fd();
    console_bytes console(data, size);
    link_context link{console};
    {
        pcdrv_server server;
        if (!pcdrv_serve_directory(server, served.c_str())) finding("serve", strerror(errno));
        // The console loop: text until an escape byte starts a request.
        while (!console.exhausted()) {
            uint8_t byte = 0;
            if (link_poll(link, &byte) == 1 && byte == PCDRV_ESCAPE) {
                pcdrv_handle_request(link, server);
                check_open_files(server);
            }
        }
    }
    if (lowest_fd() != lowest_free_fd) finding("a file stayed open", "after the server closed");
    clear_served();
    return 0;
}
