#include "cli/option_table.h"

#include <cstdio>
#include <cstring>

#include "cli/numbers.h"

namespace {

// A later action replaces an earlier one; saying so catches a slip of the finger.
bool choose_mode(cli_options &options, int mode, const char *option) {
    if (options.mode != MODE_NONE && options.mode != mode)
        fprintf(stderr, "ferrule: %s and %s both name an action; the last one, %s, runs\n",
                options.mode_option, option, option);
    options.mode = mode;
    options.mode_option = option;
    return true;
}

bool set_upload(cli_options &options, char *const *) {
    return choose_mode(options, MODE_UPLOAD, "-u");
}
bool set_download(cli_options &options, char *const *) {
    return choose_mode(options, MODE_DOWNLOAD, "-d");
}
bool set_execute(cli_options &options, char *const *) {
    return choose_mode(options, MODE_EXECUTE, "-e");
}
bool set_flash(cli_options &options, char *const *) {
    return choose_mode(options, MODE_FLASH, "-w");
}

bool set_reset(cli_options &options, char *const *) {
    options.reset = true;
    return true;
}

bool set_console(cli_options &options, char *const *) {
    options.console = true;
    return true;
}

bool set_file(cli_options &options, char *const *values) {
    options.file_path = values[0];
    return true;
}

bool set_pcdrv_path(cli_options &options, char *const *values) {
    options.pcdrv_path = values[0];
    return true;
}

bool set_exe_output(cli_options &options, char *const *values) {
    options.exe_output = values[0];
    return true;
}

bool set_address(cli_options &options, char *const *values) {
    if (parse_address(values[0], options.address)) return true;
    printf("Wrong address '%s'\n", values[0]);
    return false;
}

bool set_size(cli_options &options, char *const *values) {
    if (parse_count(values[0], options.size)) return true;
    printf("Wrong size '%s'\n", values[0]);
    return false;
}

bool set_timeout(cli_options &options, char *const *values) {
    constexpr int32_t LONGEST_TIMEOUT_MS = 3600000;
    if (parse_count(values[0], options.timeout_ms) && options.timeout_ms <= LONGEST_TIMEOUT_MS)
        return true;
    printf("Wrong timeout '%s'\n", values[0]);
    return false;
}

// The chip takes 1 to 255 ms.
bool set_latency(cli_options &options, char *const *values) {
    if (parse_count(values[0], options.latency_ms) && options.latency_ms <= 255) return true;
    printf("Wrong latency '%s'\n", values[0]);
    return false;
}

// The rectangle must lie inside VRAM and hold at least one pixel.
bool set_vram(cli_options &options, char *const *values) {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    // Compared as differences so that huge values cannot overflow.
    if (!parse_decimal(values[0], x) || !parse_decimal(values[1], y) ||
        !parse_decimal(values[2], w) || !parse_decimal(values[3], h) || x < 0 || y < 0 ||
        w > VRAM_WIDTH - x || h > VRAM_HEIGHT - y) {
        puts("VRAM coordinates must be within 1024x512 !");
        return false;
    }
    if (w <= 0 || h <= 0) {
        puts("VRAM width and height must be at least 1 !");
        return false;
    }
    options.x = x;
    options.y = y;
    options.w = w;
    options.h = h;
    return choose_mode(options, MODE_VRAM, "-v");
}

// Usage text lines come first, in the order the usage text has always had.
constexpr option_entry OPTIONS[] = {
    {'u', 0, "upload", nullptr, set_upload, "\t-u Upload file to specified address",
     "upload the -f file into console memory at -a"},
    {'d', 0, "download", nullptr, set_download,
     "\t-d Download file from specified address and size",
     "download -s bytes of console memory from -a into the -f file"},
    {'v', 4, "vram", "X Y W H", set_vram,
     "\t-v Download VRAM image from following parameters: x y w h",
     "save the W x H rectangle of VRAM at X,Y as a PNG image in the -f file"},
    {'e', 0, "execute", nullptr, set_execute,
     "\t-e Execute psexe file (use -r if a program is already running)",
     "run the PS-EXE or MIPS ELF executable in the -f file (add -r if a program runs)"},
    {'r', 0, "reset", nullptr, set_reset,
     "\t-r Reset the PS1 (will be done first if combined with actions above)",
     "reset the console; with an action, first"},
    {'f', 1, "file", "FILE", set_file, "\t-f file.bin", "the file the action reads or writes"},
    {'a', 1, "address", "ADDRESS", set_address,
     "\t-a 0xAddress (hexadecimal address for download/upload)",
     "console address, 1 to 8 hex digits, 0x optional (default 0x80010000)"},
    {'s', 1, "size", "SIZE", set_size, "\t-s size (size of download in decimal)",
     "bytes to download, 1 to 2147483647, decimal or 0x hex"},
    {'c', 0, "console", nullptr, set_console,
     "\t-c Switch to TTY console mode after executing command.",
     "then stay attached: print the console's text and serve its files until Ctrl+C"},
    {'p', 1, "pcdrv", "DIR", set_pcdrv_path,
     "\t-p path (indicate path to PCDRV file server, require -c)",
     "serve the console's files from DIR (default: the current directory)"},
    {'w', 0, "flash", nullptr, set_flash, nullptr,
     "flash the -f image into the cartridge, through console memory at -a"},
    {'\0', 1, "exe", "OUT", set_exe_output, nullptr,
     "with -e: write the PS-EXE it would run (an ELF made into one) into OUT instead"},
    {'\0', 1, "timeout", "MS", set_timeout, nullptr,
     "how long the console may stay silent in an exchange, 1 to 3600000 ms (default 5000)"},
    {'\0', 1, "latency", "MS", set_latency, nullptr,
     "set the adapter's latency timer, 1 to 255 ms: faster transfers, more USB traffic"},
    {'\0', 0, "help", nullptr, nullptr, nullptr, "print this help and exit"},
    {'\0', 0, "version", nullptr, nullptr, nullptr, "print the version and exit"},
};

} // namespace

std::span<const option_entry> option_table() {
    return OPTIONS;
}

const option_entry *find_short_option(char letter) {
    for (const option_entry &option : OPTIONS)
        if (letter != '\0' && option.letter == letter) return &option;
    return nullptr;
}

const option_entry *find_long_option(const char *name, const char *name_end) {
    const auto length = static_cast<size_t>(name_end - name);
    for (const option_entry &option : OPTIONS)
        if (strlen(option.long_name) == length && strncmp(option.long_name, name, length) == 0)
            return &option;
    return nullptr;
}
