#include "files/append_file.h"

#include <fcntl.h>

#include "common/stop_signals.h"
#include "files/output_target.h"

namespace ferrule {

int open_for_append(const char *path, file_error &error) {
    output_target target;
    if (!find_output_target(path, target, error)) return -1;
    // O_NOFOLLOW: a link put in place since it was looked at is refused, not followed.
    const int fd =
        no_stop_yet()
            ? openat(target.dir_fd, target.name.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666)
            : -1;
    if (fd < 0) error = errno_error();
    return fd;
}

} // namespace ferrule
