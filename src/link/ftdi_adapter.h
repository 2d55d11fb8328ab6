#pragma once
#include <memory>

#include "link/adapter.h"

namespace ferrule {

// The adapter through libftdi1: the one place that includes ftdi.h. Returns
// null when libftdi1 cannot create its context. Destroying it closes the
// adapter if it is still open and frees the context.
std::unique_ptr<adapter> make_ftdi_adapter();

} // namespace ferrule
