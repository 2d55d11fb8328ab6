#pragma once
#include <string>
#include <vector>

#include "support/ferrule_run.h"
#include "support/host_dir.h"
#include "support/test_bytes.h"
#include "support/wire_log.h"

// The shipped binary behind vconsole-usb-run: the real libftdi1 and libusb drive the
// emulated FT232R, and the virtual console of `console` is at its far end.
inline run_result run_usb(const std::vector<std::string> &args, const console_dir &console,
                          run_options options = {}) {
    options.through_usb = true;
    return run_ferrule(args, console, options);
}
