#include "cli/usage.h"

#include <cstdio>

void print_usage() {
    puts("\nUsage: ferrule parameters...");
    puts("\t-u Upload file to specified address");
    puts("\t-d Download file from specified address and size");
    puts("\t-v Download VRAM image from following parameters: x y w h");
    puts("\t-e Execute psexe file (use -r if a program is already running)");
    puts("\t-r Reset the PS1 (will be done first if combined with actions above)");
    puts("\t-f file.bin");
    puts("\t-a 0xAddress (hexadecimal address for download/upload)");
    puts("\t-s size (size of download in decimal)");
    puts("\t-c Switch to TTY console mode after executing command.");
    puts("\t-p path (indicate path to PCDRV file server, require -c)");
    puts("\nData are secured using CRC8.");
}
