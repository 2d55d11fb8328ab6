#pragma once
#include <span>
#include <string>

#include "cli/option_table.h"

// The shells' completion scripts for ferrule, written from its option table, so that an
// option added to the table is completed with no script touched.
namespace ferrule::completions {

// The serial numbers in `ferrule --list`, whose lines after its banner read
//   0: Bus 001 Device 002, serial "VC000001", "FT232R USB UART"
// A serial number shown with escapes (a backslash) cannot be typed as it shows, and one
// that could not be read shows as `unreadable`: neither is offered.
inline constexpr const char *SERIALS_FROM_LIST =
    R"sed(sed -nE 's/^[0-9]+: Bus [0-9]+ Device [0-9]+, serial "([^"\]*)".*/\1/p')sed";

// The file bash-completion loads for `ferrule`.
std::string bash_script(std::span<const option_entry> options);
// zsh's `_ferrule`, found on $fpath by compinit.
std::string zsh_script(std::span<const option_entry> options);
// fish's `ferrule.fish`, loaded the first time ferrule is completed.
std::string fish_script(std::span<const option_entry> options);

} // namespace ferrule::completions
