#pragma once

// The adapter's USB identity.
constexpr int ADAPTER_VENDOR = 0x0403;
constexpr int ADAPTER_PRODUCT = 0x6001;

// Each prints libftdi1's failure to standard error and returns false; the
// caller frees the context and exits with a failure status.
bool create_adapter();
bool open_adapter();
bool close_adapter();
void free_adapter();
