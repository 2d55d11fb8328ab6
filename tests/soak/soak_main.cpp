// ferrule_soak: the fault soak for as long as asked.
//
//   ferrule_soak [--seeds N] [--first S] [--session NAME]... [--show]
//
// Runs seeds S .. S+N-1 (default 1 .. 100) over every session, or the sessions named,
// then prints the tally per session and the totals: seeds run, faults injected,
// violations. Each violation is described as it is found, with the command that runs
// its seed again; --show describes every run. Exits 1 when any run broke an invariant.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "soak/soak.h"

namespace {

bool is_session(const std::string &name) {
    const auto &names = session_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

int usage() {
    std::fprintf(stderr,
                 "usage: ferrule_soak [--seeds N] [--first S] [--session NAME]... [--show]\n"
                 "sessions:");
    for (const std::string &name : session_names())
        std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    uint64_t seeds = 100, first = 1;
    std::vector<std::string> sessions;
    bool show = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--seeds" && has_value) {
            seeds = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--first" && has_value) {
            first = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--session" && has_value && is_session(argv[i + 1])) {
            sessions.emplace_back(argv[++i]);
        } else if (arg == "--show") {
            show = true;
        } else {
            return usage();
        }
    }
    if (sessions.empty()) sessions = session_names();

    std::map<std::string, soak_tally> per_session;
    soak_tally total;
    std::vector<std::string> to_repeat;
    for (uint64_t seed = first; seed < first + seeds; ++seed) {
        for (const std::string &session : sessions) {
            const seed_report report = soak_seed(session, seed);
            per_session[session].add(report);
            total.add(report);
            if (show || !report.violations.empty()) std::printf("%s", describe(report).c_str());
            if (!report.violations.empty())
                to_repeat.push_back(session + " seed " + std::to_string(seed));
            std::fflush(stdout);
        }
        if ((seed - first + 1) % 50 == 0)
            std::fprintf(stderr, "%llu seeds: %s\n",
                         static_cast<unsigned long long>(seed - first + 1),
                         format_tally(total).c_str());
    }
    for (const std::string &session : sessions)
        std::printf("%-13s %s\n", session.c_str(), format_tally(per_session[session]).c_str());
    std::printf("seeds run %llu (from %llu), faults injected %llu, CRC-8 misses (known limit) "
                "%llu, violations %llu\n",
                static_cast<unsigned long long>(seeds), static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(total.faults),
                static_cast<unsigned long long>(total.known_limits),
                static_cast<unsigned long long>(total.violations));
    for (const std::string &which : to_repeat)
        std::printf("violation: %s\n", which.c_str());
    return total.violations == 0 ? 0 : 1;
}
