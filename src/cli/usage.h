#pragma once

// The usage text printed when a command line is refused.
void print_usage();

// "--help": the usage text, every option, and what each exit status means.
void print_help();
