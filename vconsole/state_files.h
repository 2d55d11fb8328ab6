#pragma once
#include "console_state.h"

#include <string>

namespace vconsole {

// ram.bin, vram.bin, flash.bin and exec_header.bin in the console's directory.
// An empty dir keeps everything in memory.

// Loads whichever files exist; a file of the wrong size is used as far as it goes.
void load_state(const std::string &dir, ConsoleState &state);

// Writes back only what changed since the last save, so that a 2 MiB RAM costs
// nothing when a command touched a few bytes of it.
void save_state(const std::string &dir, ConsoleState &state);

} // namespace vconsole
