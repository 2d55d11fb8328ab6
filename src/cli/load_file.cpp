#include <cstdint>
#include <cstdio>

#include "cli/actions.h"

bool load_file(const char *path, run_buffer &buffer, int32_t &size) {
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        printf("File '%s' not found !\n", path);
        return false;
    }
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        printf("File '%s' not found !\n", path);
        return false;
    }
    // Lengths are signed 32-bit: from 2 GiB on the length reads as negative and
    // cannot be allocated; from 4 GiB on it would wrap round to a wrong size.
    if (length >= 0x100000000L) {
        printf("Memory Allocation Error for file '%s' of size %ld\n", path, length);
        fclose(file);
        return false;
    }
    size = static_cast<int32_t>(static_cast<uint32_t>(length));
    if (size < 0 || !allocate_buffer(buffer, static_cast<size_t>(size))) {
        printf("Memory Allocation Error for file '%s' of size %d\n", path, size);
        fclose(file);
        return false;
    }
    // A short read would send uninitialised memory to the console.
    const size_t got = size == 0 ? 0 : fread(buffer.get(), 1, static_cast<size_t>(size), file);
    const bool complete = got == static_cast<size_t>(size) && !ferror(file);
    fclose(file);
    if (!complete) {
        buffer.reset();
        printf("File '%s' not found !\n", path);
        return false;
    }
    return true;
}
