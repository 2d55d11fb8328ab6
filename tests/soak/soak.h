#pragma once
// The fault soak: seeded, randomised fault schedules over every kind of session, run
// through the shipped binary against the virtual console, each run checked for what it
// leaves behind: its exit status, the files on the host, the console's memory.
//
//   random_source.h    the seeded numbers
//   fault_schedule.*   the faults a run meets, as the virtual console's scenario
//   session_recipes.*  the transfer sessions, one row each (a row with `verify` set runs
//                      the same session with its transfer read back)
//   command_session.*  one transfer run and the checks of its outcome
//   pcdrv_session.*    one console session serving a program's file requests
//   outcome_checks.*   the judges of files and console memory
//   report.*           what one seed did, and the tally
#include <cstdint>
#include <string>
#include <vector>

#include "soak/report.h"

// Every session the soak knows: the transfer sessions of the recipe table, then "pcdrv".
const std::vector<std::string> &session_names();

// One run of the named session (one of session_names()) with the seed's faults.
seed_report soak_seed(const std::string &session, uint64_t seed);
