// ferrule_soak: the fault soak for as long as asked.
//
//   ferrule_soak [--seeds N] [--first S] [--kind KIND]... [--show]
//
// Runs seeds S .. S+N-1 (default 1 .. 100) over every session kind, or the kinds
// named (reset upload download execute flash vram pcdrv), then prints the tally per
// kind and in all. Each violation is described as it is found; --show describes
// every run. Exits 1 when any run broke an invariant.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "soak/soak.h"

int main(int argc, char **argv) {
    uint64_t seeds = 100, first = 1;
    std::vector<session_kind> kinds;
    bool show = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        session_kind kind{};
        if (arg == "--seeds" && has_value) {
            seeds = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--first" && has_value) {
            first = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--kind" && has_value && kind_from_name(argv[i + 1], kind)) {
            kinds.push_back(kind);
            ++i;
        } else if (arg == "--show") {
            show = true;
        } else {
            std::fprintf(stderr,
                         "usage: ferrule_soak [--seeds N] [--first S] [--kind KIND]... [--show]\n");
            return 2;
        }
    }
    if (kinds.empty()) kinds = all_session_kinds();

    std::map<session_kind, soak_tally> per_kind;
    soak_tally total;
    for (uint64_t seed = first; seed < first + seeds; ++seed) {
        for (session_kind kind : kinds) {
            const seed_report report = soak_seed(kind, seed);
            per_kind[kind].add(report);
            total.add(report);
            if (show || !report.violations.empty()) std::printf("%s", describe(report).c_str());
        }
        if ((seed - first + 1) % 50 == 0)
            std::fprintf(stderr, "%llu seeds: %s\n",
                         static_cast<unsigned long long>(seed - first + 1),
                         format_tally(total).c_str());
    }
    for (const auto &[kind, tally] : per_kind)
        std::printf("%-8s %s\n", kind_name(kind), format_tally(tally).c_str());
    std::printf("total    %s\n", format_tally(total).c_str());
    return total.violations == 0 ? 0 : 1;
}
