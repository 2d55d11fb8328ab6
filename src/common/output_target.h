#pragma once
#include <string>
#include <sys/stat.h>

namespace ferrule {

enum class target_kind {
    absent,  // nothing there yet: a new file is created
    regular, // a regular file, replaced whole
    special, // a FIFO or a device, written in place
};

// The name an output is written under, once its symbolic links are followed: the
// directory it is in (held open, so that nothing moved in between changes where the
// file goes), its last component, and what is there now.
struct output_target {
    int dir_fd = -1;
    std::string name;
    target_kind kind = target_kind::absent;
    struct stat found {}; // unless absent

    output_target() = default;
    ~output_target();
    output_target(const output_target &) = delete;
    output_target &operator=(const output_target &) = delete;
};

// Follows the symbolic links of `path`'s final name to the name that is written. A
// symbolic link is followed only where the kernel's protected-symlinks rule lets it be:
// in a sticky world-writable directory, only a link owned by the directory's owner or by
// this user. A directory, or a name ending in "/", is refused. On failure returns false
// with the reason in `error`.
bool find_output_target(const char *path, output_target &target, std::string &error);

// Whether `path` can be written as the output of a run, looked at before the run spends
// any time: its target found as above, in a directory this user may create files in (and,
// in a sticky one, replace the file in), or a FIFO or device this user may open for
// writing. Nothing is created or opened for
// writing. The final write looks again: the world can change meanwhile.
bool check_output_path(const char *path, output_target &target, std::string &error);

} // namespace ferrule
