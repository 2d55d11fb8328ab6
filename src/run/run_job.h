#pragma once
#include <memory>

#include "common/outcome.h"
#include "link/adapter.h"
#include "run/job.h"

namespace ferrule {

// Makes the adapter a run opens (libftdi1's in the shipped binary), or null.
using adapter_factory = std::unique_ptr<adapter> (*)();

// Carries `work` out to its end, and returns how it ended: --max-time armed, the log
// started, then the PS-EXE written (--exe) or the adapter chosen and opened, the reset
// and the operation run, the console session or the rebuild watch, and the run closed.
// The run takes over the job's input, served directory and patterns.
outcome run_job(job &work, adapter_factory make_adapter);

// "--list": the adapters plugged in.
outcome list_plugged_adapters(adapter_factory make_adapter);

} // namespace ferrule
