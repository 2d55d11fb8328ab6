#pragma once
// The fault soak: seeded, randomised fault schedules over every kind of session, run
// through the shipped binary against the virtual console, each run checked for what it
// leaves behind: its exit status, the files on the host, the console's memory.
#include <cstdint>
#include <string>
#include <vector>

#include "soak/report.h"

// Every session the soak knows: the transfer sessions of the recipe table, then "pcdrv".
const std::vector<std::string> &session_names();

// One run of the named session (one of session_names()) with the seed's faults.
seed_report soak_seed(const std::string &session, uint64_t seed);
