#pragma once
#include <string_view>

#include "cli/option_table.h"

namespace ferrule {

// The option whose long name `typed` most likely misspells, or null when none is
// close: at most two letters wrong, missing, extra or swapped, and fewer than half
// of what was typed, so that a short slip is not read as some other word.
const option_entry *nearest_long_option(std::string_view typed);

// Letters to change, insert, delete or swap with the next one to turn `a` into `b`.
size_t slips_between(std::string_view a, std::string_view b);

} // namespace ferrule
