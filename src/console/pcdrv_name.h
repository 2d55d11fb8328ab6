#pragma once
#include <cstddef>
#include <cstdint>

#include "link/link_context.h"

namespace ferrule {

// Receives a file name of `length` bytes (its terminating 0 counted) from the
// console. Returns false when the data phase broke off, `arrived` bytes into it.
// Otherwise `usable` says whether `name` now holds a path the console may use: one
// that fits, ends with a 0 byte, and stays inside the served directory once "\"
// reads as "/".
bool receive_name(link_context &link, uint32_t length, char *name, size_t capacity, bool &usable,
                  uint32_t &arrived);

// Turns "\" into "/" up to the terminating 0 and tells whether the result may be
// looked up below the served directory: a relative path with no ".." part. A
// ".." is refused even where it would stay inside on paper, because after a
// symbolic link it climbs from wherever the link led.
bool confine_name(char *name);

} // namespace ferrule
