#pragma once
// The fault soak: seeded, randomised fault schedules over every kind of session,
// run through the shipped binary against the virtual console, each checked
// against what the schedule says the run must do and leave behind.
#include <cstdint>
#include <string>
#include <vector>

enum class session_kind { reset, upload, download, execute, flash, vram, pcdrv };

const std::vector<session_kind> &all_session_kinds();
const char *kind_name(session_kind kind);
bool kind_from_name(const std::string &name, session_kind &kind);

// What one seed did and what was wrong with it.
struct seed_report {
    session_kind kind = session_kind::upload;
    uint64_t seed = 0;
    std::string scenario;          // the virtual console's scenario file
    std::string program;           // the console's program, for PCDRV sessions
    std::vector<std::string> args; // ferrule's arguments
    int faults = 0;                // fault entries scheduled
    int faults_reached = 0;        // of those, the ones the run got as far as (-1: not known)
    bool succeeded = false;        // the run did what was asked
    std::string out, err;          // what the run printed
    int status = -1;
    std::vector<std::string> violations;
};

seed_report soak_seed(session_kind kind, uint64_t seed);

struct soak_tally {
    uint64_t runs = 0, faults = 0, faults_reached = 0, successes = 0, failures = 0, violations = 0;
    void add(const seed_report &report);
};

// One line: runs, faults, successes, failures, violations.
std::string format_tally(const soak_tally &tally);
// The seed, its schedule and arguments, what it printed and each violation.
std::string describe(const seed_report &report);
