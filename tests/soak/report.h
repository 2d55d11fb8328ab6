#pragma once
// What one seed's run did and what was wrong with it, and the tally over many.
#include <cstdint>
#include <string>
#include <vector>

struct seed_report {
    std::string session; // the session's name in the recipe table, or "pcdrv"
    uint64_t seed = 0;
    std::string scenario;          // the virtual console's scenario file
    std::string program;           // the console's program, for PCDRV sessions
    std::vector<std::string> args; // ferrule's arguments
    int faults = 0;                // faults injected
    bool succeeded = false;        // the run did what was asked
    // The console kept bytes changed in a way its CRC-8 could not see, and the run did
    // not read them back: the known limit of an 8-bit check, not a fault of ferrule's.
    std::string known_limit;
    std::string out, err; // what the run printed
    int status = -1;
    std::vector<std::string> violations;
};

struct soak_tally {
    uint64_t runs = 0, faults = 0, successes = 0, failures = 0, known_limits = 0, violations = 0;
    void add(const seed_report &report);
};

// One line: runs, faults injected, successes, failures, known limits, violations.
std::string format_tally(const soak_tally &tally);
// The seed, its schedule and arguments, what it printed, the known limit it met and each
// violation, with the command that runs it again.
std::string describe(const seed_report &report);
