#pragma once
#include "common/memory_map.h"

namespace ferrule {

// Warns once that `part` of a range was read as VRAM ("0x80020000 to 0x8011FFFF
// <what>: the monitor reads back VRAM there, not RAM"). Nothing when `part` is empty.
void warn_vram_window(const address_span &part, const char *what);

} // namespace ferrule
