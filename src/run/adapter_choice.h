#pragma once
#include <cstddef>
#include <vector>

#include "common/outcome.h"
#include "link/adapter.h"
#include "run/adapter_spec.h"

namespace ferrule {

// "--list": every plugged adapter, one line each on standard output. Fails when there is
// none or the list cannot be had (said on standard error).
outcome list_adapters(adapter &port);

// The adapters plugged in when the run began, and the one it opens.
struct adapter_choice {
    std::vector<adapter_info> found;
    std::size_t index = 0; // in `found`, when it holds any
};

// Chooses the adapter the run opens: the one `spec` names, or else the first, saying on
// standard error which one was taken when there are several. Returns false, having said
// why on standard error, when the list cannot be had or the ID names none or several.
// Nothing is opened here.
bool choose_adapter(adapter &port, const adapter_spec &spec, adapter_choice &choice);

// After "USB error." from a console that never answered: when other adapters are
// plugged in, which one was used, the others, and how to name one.
void report_unanswered(const adapter_choice &choice);

// FERRULE_ADAPTER, when set and not empty, names the adapter unless --adapter did.
// Returns false, having said why, when its ID can name no adapter.
bool adapter_from_environment(adapter_spec &spec);

} // namespace ferrule
