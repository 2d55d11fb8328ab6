#include "files/spool_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace ferrule {

namespace {

constexpr char DEFAULT_TEMP_DIR[] = "/tmp";

} // namespace

const char *spool_directory() {
    const char *dir = getenv("TMPDIR");
    return dir == nullptr || *dir == '\0' ? DEFAULT_TEMP_DIR : dir;
}

int open_spool_file() {
    const char *dir = spool_directory();
    const int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = std::string(dir) + "/.ferrule-spool-XXXXXX";
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) unlink(name.c_str());
    return named;
}

} // namespace ferrule
