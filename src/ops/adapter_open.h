#pragma once
#include "common/outcome.h"
#include "link/link_context.h"

namespace ferrule {

// Opening and closing the adapter, each reporting libftdi1's reason on standard error
// when it fails, and what to do about it when the reason is a want of permission. An
// open sets the latency timer when the user chose one.
bool open_adapter(link_context &link);
bool close_adapter(adapter &port);

// What to do when the system will not let the user open the adapter: the udev rule the
// package installs, and the plugdev group it names.
void report_no_permission();

// Whether an open that failed with libftdi1's `code` was refused for want of permission:
// -8 (the kernel's driver may not be detached), or -4 (libusb could not open the device)
// on an adapter that libusb could not open either when it was listed.
bool open_denied(int code, bool denied_when_listed);

} // namespace ferrule
