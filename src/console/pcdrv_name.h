#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>

#include "link/link_context.h"

namespace ferrule {

// A file name as it came from the console.
struct received_name {
    char text[PATH_MAX] = {};
    // Whether `text` holds a path the console may use: one that fits, ends with a 0 byte,
    // and stays inside the served directory once "\" reads as "/".
    bool usable = false;
    uint32_t arrived = 0; // bytes of the data phase that held
};

// Receives a file name of `length` bytes (its terminating 0 counted) from the console
// into `name`. Returns false when the data phase broke off, name.arrived bytes into it.
bool receive_name(link_context &link, uint32_t length, received_name &name);

// Turns "\" into "/" up to the terminating 0 and tells whether the result may be
// looked up below the served directory: a relative path with no ".." part. A
// ".." is refused even where it would stay inside on paper, because after a
// symbolic link it climbs from wherever the link led.
bool confine_name(char *name);

} // namespace ferrule
