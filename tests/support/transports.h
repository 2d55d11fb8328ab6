#pragma once

// The two ways the binary reaches the virtual console: the preloaded stand-in,
// and the real libftdi1 against the emulated FT232R (run_options::through_usb).
struct transport {
    const char *name;
    bool usb;
};
constexpr transport TRANSPORTS[] = {{"stand-in", false}, {"usb", true}};
