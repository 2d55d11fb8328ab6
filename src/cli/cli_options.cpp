#include "cli/cli_options.h"

#include <cstdio>
#include <cstdlib>

bool mode_loads_file(int mode) {
    return mode == MODE_UPLOAD || mode == MODE_EXECUTE || mode == MODE_FLASH;
}

bool mode_uses_file(int mode) {
    return mode != MODE_NONE;
}

uint32_t parse_hex(const char *text) {
    if (text[0] == '0' && text[1] == 'x') text += 2;
    uint32_t value = 0;
    for (;; ++text) {
        const char c = *text;
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        value = value * 16 + digit;
    }
    return value;
}

namespace {

long parse_decimal(const char *text) {
    return strtol(text, nullptr, 10);
}

// The four numbers after "-v": the rectangle must lie inside VRAM and hold at least one pixel.
bool read_vram_rectangle(char **values, cli_options &options) {
    const long x = parse_decimal(values[0]);
    const long y = parse_decimal(values[1]);
    const long w = parse_decimal(values[2]);
    const long h = parse_decimal(values[3]);
    // Compared as differences so that huge values cannot overflow.
    if (x < 0 || y < 0 || w > VRAM_WIDTH - x || h > VRAM_HEIGHT - y) {
        puts("VRAM coordinates must be within 1024x512 !");
        return false;
    }
    if (w <= 0 || h <= 0) {
        puts("VRAM width and height must be at least 1 !");
        return false;
    }
    options.x = static_cast<int32_t>(x);
    options.y = static_cast<int32_t>(y);
    options.w = static_cast<int32_t>(w);
    options.h = static_cast<int32_t>(h);
    options.mode = MODE_VRAM;
    return true;
}

} // namespace

bool parse_options(int argc, char **argv, cli_options &options) {
    int i = 1;
    while (i < argc) {
        const char *arg = argv[i];
        if (arg[0] != '-') return false;
        const char letter = arg[1];
        const bool takes_value = letter == 'a' || letter == 'f' || letter == 'p' || letter == 's';
        if (takes_value && i + 1 >= argc) {
            printf("Option -%c needs a value after it\n", letter);
            return false;
        }
        const char *value = takes_value ? argv[i + 1] : nullptr;
        switch (letter) {
        case 'a':
            options.address = parse_hex(value);
            break;
        case 'c':
            options.console = true;
            break;
        case 'd':
            options.mode = MODE_DOWNLOAD;
            break;
        case 'e':
            options.mode = MODE_EXECUTE;
            break;
        case 'f':
            options.file_path = value;
            break;
        case 'p':
            options.pcdrv_path = value;
            break;
        case 'r':
            options.reset = true;
            break;
        case 's': {
            // A negative count would read as a size of nearly 4 GiB, and one past 31 bits
            // would wrap round to a wrong size.
            const long size = parse_decimal(value);
            if (size <= 0 || size > INT32_MAX) {
                printf("Wrong size '%s'\n", value);
                return false;
            }
            options.size = static_cast<int32_t>(size);
            break;
        }
        case 'u':
            options.mode = MODE_UPLOAD;
            break;
        case 'v':
            if (i + 4 >= argc) {
                puts("VRAM command needs x y w h parameters following -v");
                return false;
            }
            if (!read_vram_rectangle(argv + i + 1, options)) return false;
            i += 4;
            break;
        case 'w':
            options.mode = MODE_FLASH;
            break;
        default:
            break; // an unknown letter is passed over with its argument alone
        }
        i += takes_value ? 2 : 1;
    }
    return true;
}
