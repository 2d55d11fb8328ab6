/*
 * Prints the usage text, then the meaning of each status in exit_status.h.
 */
#include "cli/help.h"

#include <cstdio>

#include "cli/usage.h"

void print_help() {
    print_usage();
    puts("\nExit status:");
    puts("\t0 the run did what was asked");
    puts("\t1 it failed: adapter, link, input or output file, memory");
    puts("\t2 the command line was refused");
}
