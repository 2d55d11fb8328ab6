#pragma once
#include "cli/adapter_spec.h"
#include "common/outcome.h"
#include "link/adapter.h"

namespace ferrule {

// "--list": every plugged adapter, one line each on standard output. Fails when there is
// none or the list cannot be had (said on standard error).
outcome list_adapters(adapter &port);

// Chooses the adapter the run opens: the one `spec` names, or else the first, saying on
// standard error which one was taken when there are several. Returns false, having said
// why on standard error, when the list cannot be had or the SPEC names none or several.
// Nothing is opened here.
bool choose_adapter(adapter &port, const adapter_spec &spec);

// FERRULE_ADAPTER, when set and not empty, names the adapter unless --adapter did.
// Returns false, having said why, when its SPEC can name no adapter.
bool adapter_from_environment(adapter_spec &spec);

} // namespace ferrule
