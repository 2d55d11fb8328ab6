#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Output files are written beside their destination under a temporary name and
// renamed into place only once complete, so a failed or interrupted write never
// leaves a partial file and never destroys the earlier one.
struct file_replacement {
    std::string temp_path;
    std::string final_path;
    int fd = -1;
};

// Creates the temporary file (with the mode the destination has, or would get).
// On failure returns false with the reason in `error`.
bool begin_replacement(const char *path, file_replacement &replacement, std::string &error);
// Writes all of `data` to the temporary file.
bool write_replacement(file_replacement &replacement, const uint8_t *data, size_t size,
                       std::string &error);
// Flushes the temporary file to disk and renames it over the destination.
bool commit_replacement(file_replacement &replacement, std::string &error);
// Removes the temporary file; safe to call after a commit.
void abandon_replacement(file_replacement &replacement);

// All of the above for a buffer held in memory.
bool replace_file(const char *path, const uint8_t *data, size_t size, std::string &error);
