#pragma once
#include <cstdint>

#include "soak/report.h"

// One console session under a seeded fault schedule: the console's program creates a
// file in the served directory and writes it twice, then reads another back, with
// damaged blocks, bad frames, split frames and empty reads along the way; the adapter
// may fail or the console fall silent under it.
seed_report run_pcdrv_session(uint64_t seed, uint64_t stream);
