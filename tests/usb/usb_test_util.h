#pragma once
#include <string>
#include <vector>

#include "cli/cli_test_util.h"

// The shipped binary behind vconsole-usb-run: the real libftdi1 and libusb drive the
// emulated FT232R, and the virtual console of `console` is at its far end.
inline run_result run_usb(const std::vector<std::string> &args, const console_dir &console,
                          run_options options = {}) {
    options.through_usb = true;
    return run_ferrule(args, console, options);
}

// Byte `offset` of console RAM in ram.bin, for 0x80000000 + offset.
constexpr size_t ram_offset(uint32_t address) {
    return address & 0x1FFFFF;
}
