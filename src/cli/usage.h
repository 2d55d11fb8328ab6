#pragma once
#include "common/reporter.h"

namespace ferrule {

// The usage text that follows a refused command line.
void print_usage();

// "--help": how to call ferrule, every option, and what each exit status means.
void print_help();

} // namespace ferrule
