#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Writes `data` to `path` beside it under a temporary name, flushes it to disk
// and renames it into place, so a failed or interrupted write never leaves a
// partial file and never destroys the earlier one. The new file keeps the
// earlier one's permissions (or gets the usual ones), and a symbolic link is
// written through. On failure returns false with the reason in `error`.
bool replace_file(const char *path, const uint8_t *data, size_t size, std::string &error);
