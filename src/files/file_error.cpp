#include "files/file_error.h"

#include <cerrno>
#include <cstring>

namespace ferrule {

file_error errno_error() {
    return {errno, nullptr};
}

bool failed(const file_error &error) {
    return error.code != 0 || error.text != nullptr;
}

const char *describe(const file_error &error) {
    return error.text != nullptr ? error.text : strerror(error.code);
}

} // namespace ferrule
