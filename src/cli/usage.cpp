#include "cli/usage.h"

#include <cstdio>
#include <string>

#include "cli/option_table.h"

void print_usage() {
    puts("\nUsage: ferrule parameters...");
    for (const option_entry &option : option_table())
        if (option.usage != nullptr) puts(option.usage);
    puts("\nData are secured using CRC8.");
}

void print_help() {
    print_usage();
    puts("\nOptions:");
    for (const option_entry &option : option_table()) {
        std::string names = "  ";
        if (option.letter != '\0') names += std::string("-") + option.letter + ", ";
        names += std::string("--") + option.long_name;
        if (option.value_name != nullptr) names += std::string(" ") + option.value_name;
        printf("%-26s %s\n", names.c_str(), option.help);
    }
    puts("\nExit status:");
    puts("\t0 the run did what was asked");
    puts("\t1 it failed: adapter, link, input or output file, memory, or a --verify "
         "read-back that differs from what was sent");
    puts("\t2 the command line was refused: a wrong value, no file, a missing input file or -p "
         "directory");
    puts("\t128+N with -c: the session was ended by signal N (130 for Ctrl+C)");
}
