// The PCDRV file server fed with whatever the console may send: request frames,
// names, lengths, data blocks and CRC bytes all come from the fuzz input, as the
// console loop would meet them; what the server writes back is swallowed.
//
// Each input is served from a fresh directory inside a sandbox. Every file the
// server opens must lie inside the served directory (checked as it is opened),
// nothing may appear beside it, and no file may stay open once the server has
// closed everything. libFuzzer's -rss_limit_mb and -malloc_limit_mb bound memory.
#include <cerrno>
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

#include "console/file_table.h"
#include "console/pcdrv.h"
#include "fake_adapter.h"
#include "link/command_frame.h"

namespace {

std::string sandbox;
bool serving = false; // fopen calls are checked while the server runs
// Where libFuzzer saves an input that found something, which it may do mid-request.
std::string artifact_prefix;

[[noreturn]] void finding(const char *what, const char *detail) {
    fprintf(stderr, "fuzz_pcdrv: %s: %s\n", what, detail);
    abort();
}

// Worked out on the text alone: the served directory holds only what the server
// created there, plain files, so no symbolic link can lead out of it.
bool stays_inside(const char *path) {
    if (path[0] == '/') return false;
    int depth = 0;
    for (const char *part = path; *part != '\0';) {
        const char *end = strchr(part, '/');
        const size_t size = end != nullptr ? static_cast<size_t>(end - part) : strlen(part);
        if (size == 2 && part[0] == '.' && part[1] == '.') {
            if (--depth < 0) return false;
        } else if (size != 0 && !(size == 1 && part[0] == '.')) {
            ++depth;
        }
        part += size;
        if (*part == '/') ++part;
    }
    return true;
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

// Removes what the server created, and finds anything it should not have.
void clear_served() {
    const std::string served = sandbox + "/served";
    DIR *dir = opendir(served.c_str());
    if (dir == nullptr) finding("served directory gone", served.c_str());
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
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
    rmdir((sandbox + "/served").c_str());
    rmdir(sandbox.c_str());
}

} // namespace

extern "C" FILE *__real_fopen(const char *path, const char *mode);

extern "C" FILE *__wrap_fopen(const char *path, const char *mode) {
    const bool artifact = !artifact_prefix.empty() &&
                          strncmp(path, artifact_prefix.c_str(), artifact_prefix.size()) == 0;
    if (serving && !artifact && !stays_inside(path))
        finding("opened outside the served directory", path);
    return __real_fopen(path, mode);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    for (int i = 1; i < *argc; ++i)
        if (strncmp((*argv)[i], "-artifact_prefix=", 17) == 0) artifact_prefix = (*argv)[i] + 17;
    char pattern[] = "/tmp/ferrule-fuzz-pcdrv-XXXXXX";
    if (mkdtemp(pattern) == nullptr) finding("mkdtemp", strerror(errno));
    sandbox = pattern;
    if (mkdir((sandbox + "/served").c_str(), 0700) != 0 ||
        chdir((sandbox + "/served").c_str()) != 0)
        finding("served directory", strerror(errno));
    // A seek far out and a write there would make a file as large as the offset: the
    // write fails instead, as on a full disk (libFuzzer runs with -handle_xfsz=0).
    signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{16 << 20, 16 << 20};
    setrlimit(RLIMIT_FSIZE, &bound);
    file_table_clear();
    atexit(remove_sandbox);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int lowest_free_fd = lowest_fd();
    console_bytes console(data, size);
    attach_fake_console(&console);
    serving = true;
    // The console loop: text until an escape byte starts a request.
    while (!console.exhausted()) {
        uint8_t byte = 0;
        if (console.read(&byte, 1) == 1 && byte == PCDRV_ESCAPE) pcdrv_handle_request();
    }
    pcdrv_close_all();
    serving = false;
    if (lowest_fd() != lowest_free_fd) finding("a file stayed open", "after pcdrv_close_all");
    clear_served();
    return 0;
}
