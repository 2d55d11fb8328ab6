#pragma once
#include <optional>
#include <string>
#include <sys/stat.h>

#include "files/file_error.h"
#include "files/output_file.h"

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
// this user. A directory, or a name ending in "/", is refused.
bool find_output_target(const char *path, output_target &target, file_error &error);

// Whether `path` can be written as the output of a run, looked at before the run spends
// any time: its target found as above, in a directory this user may create files in (and,
// in a sticky one, replace the file in), or a FIFO or device this user may open for
// writing. Nothing is created or opened for writing. The final write looks again: the
// world can change meanwhile.
bool check_output_path(const char *path, output_target &target, file_error &error);

// A file as the kernel knows it, whatever name, link or descriptor leads to it.
struct file_id {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const file_id &) const = default;
};

// The regular file that `path` leads to, or that `fd` has open, if it is one: only a
// regular file is replaced, and so lost; a FIFO or a device is written in place.
std::optional<file_id> regular_file_at(const char *path);
std::optional<file_id> regular_file_open(int fd);

enum class output_check {
    writable,
    unwritable, // why in `error`
    is_input,   // it would replace the regular file the run reads
};

// Whether `out` can be written (check_output_path; standard output as it stands, whose
// use was checked with the line), and whether the regular file it would replace is
// `input`, the one the run reads, however either is named.
output_check check_output_file(const output_file &out, std::optional<file_id> input,
                               file_error &error);

} // namespace ferrule
