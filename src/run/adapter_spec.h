#pragma once
#include <cstddef>
#include <span>
#include <string>

#include "common/printable.h"
#include "link/adapter.h"

namespace ferrule {

// The adapter the user names with --adapter, or in FERRULE_ADAPTER.
struct adapter_spec {
    const char *text = nullptr;   // null: none named, the first adapter is taken
    const char *origin = nullptr; // "--adapter" or "FERRULE_ADAPTER", for the messages
    bool by_place = false;        // BUS:DEVICE; otherwise a serial number or an index
    adapter_place place;
};

// Reads an ID: BUS:DEVICE in decimal as lsusb shows them (bus 1 to 255, device 1 to
// 127), or any other non-empty text, which is a serial number or, in digits, an index in
// the list. Returns false for an ID that can name no adapter: empty, or a colon form
// that is no bus and device.
bool parse_adapter_spec(const char *text, adapter_spec &spec);

enum adapter_match { MATCH_ONE, MATCH_NONE, MATCH_SEVERAL };

// Finds the adapter `spec` names in `found` (in list order) and sets `index` to it. A
// serial number equal to the ID wins over an index, so that a serial made of digits
// can still be named; digits that no serial number matches are an index counted from 0.
adapter_match match_adapter(const adapter_spec &spec, std::span<const adapter_info> found,
                            std::size_t &index);

// `Bus 001 Device 002, serial "VC000001", "FT232R USB UART"`, and
// ` (no permission to open it)` after an adapter that libusb could not open.
std::string describe_adapter(const adapter_info &info);

} // namespace ferrule
