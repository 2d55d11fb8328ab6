#pragma once
#include <cstdint>

#include "soak/report.h"
#include "soak/session_recipes.h"

// One run of a transfer session under a seeded fault schedule, checked for what it
// leaves behind. `stream` keeps the random numbers of different sessions apart.
seed_report run_command_session(const session_recipe &recipe, uint64_t seed, uint64_t stream);
