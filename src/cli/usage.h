#pragma once
#include "common/reporter.h"

namespace ferrule {

// The usage text that follows a refused command line.
void print_usage(report_level level = report_level::note);

// "--help": the usage text, every option, and what each exit status means.
void print_help();

} // namespace ferrule
