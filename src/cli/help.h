#pragma once

// "--help": the usage text and what each exit status means.
void print_help();
