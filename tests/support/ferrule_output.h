#pragma once
#include <cstdint>
#include <string>

// What ferrule prints, worked out apart from the tool's own code.

// "NNN bytes remaining...\r" for each block of a payload that goes through undamaged.
inline std::string plain_lines(uint32_t size) {
    std::string lines;
    for (uint32_t remaining = size; remaining > 0;
         remaining = remaining > 2048 ? remaining - 2048 : 0)
        lines += std::to_string(remaining) + " bytes remaining...\r";
    return lines;
}

// What ends a transfer of `size` bytes into a pipe, its time masked as run_result has it.
inline std::string closing_line(uint32_t size) {
    return "\n" + std::to_string(size) + " bytes moved in T s\n";
}

// A payload that goes through undamaged into a pipe: its plain lines, then the closing line.
// Nothing for an empty payload, which moves no block.
inline std::string progress_lines(uint32_t size) {
    return size == 0 ? std::string() : plain_lines(size) + closing_line(size);
}

// The usage text a refused command line ends with.
inline const std::string &usage_text() {
    static const std::string text =
        "\nUsage: ferrule parameters...\n"
        "\t-u Upload file to specified address\n"
        "\t-d Download file from specified address and size\n"
        "\t-v Download VRAM image from following parameters: x y w h\n"
        "\t-e Execute psexe file (use -r if a program is already running)\n"
        "\t-r Reset the PS1 (will be done first if combined with actions above)\n"
        "\t-f file.bin\n"
        "\t-a 0xAddress (hexadecimal address for download/upload)\n"
        "\t-s size (size of download in decimal)\n"
        "\t-c Switch to TTY console mode after executing command.\n"
        "\t-p path (indicate path to PCDRV file server, require -c)\n"
        "\nData are secured using CRC8.\n"
        "Every option: ferrule --help\n";
    return text;
}

// What follows the open's failure, or the list of adapters, when the user may not open one.
inline const std::string &no_permission_text() {
    static const std::string text =
        "No permission to open the adapter. The udev rule that ferrule's package installs,\n"
        "/usr/lib/udev/rules.d/70-ferrule.rules, gives 0403:6001 adapters to the plugdev group:\n"
        "join it (sudo usermod -aG plugdev \"$USER\", then log out and in again) and plug\n"
        "the adapter in again.\n";
    return text;
}
