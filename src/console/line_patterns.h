#pragma once
#include "common/tuning.h"
#include <cstddef>
#include <memory>
#include <re2/re2.h>
#include <string>
#include <string_view>
#include <vector>

namespace ferrule {

// What a --until or a --fail-on pattern asks of a matching line.
enum class pattern_use { until, fail_on };

// A pattern as the command line gives it.
struct pattern_text {
    pattern_use use;
    const char *source;
};

struct compiled_pattern {
    std::unique_ptr<re2::RE2> compiled;
    const char *source; // as the user gave it, for the record
    pattern_use use;
};

// The patterns the console's text is watched for, line by line, and the line being
// gathered. A line ends at "\n"; a "\r" before it is not part of it.
struct line_patterns {
    std::vector<compiled_pattern> patterns;
    std::string line;
    bool line_cut = false; // the line grew past LONGEST_MATCHED_LINE
};

// Compiles `source` as a POSIX extended regular expression (as grep -E reads one, with
// leftmost-longest matching, bytes as characters) in bounded memory, and adds it.
// Returns false with the reason in `error` when it does not compile, holds a newline,
// refers back to a group, or needs more than PATTERN_MEMORY_BUDGET.
bool add_line_pattern(line_patterns &patterns, pattern_use use, const char *source,
                      std::string &error);

// Whether `source` compiles as add_line_pattern compiles it; if not, why in `error`.
bool pattern_compiles(const char *source, std::string &error);

// The pattern that ends the session, or null while none has matched.
struct line_match {
    const compiled_pattern *pattern = nullptr;
};

// Takes the console's next text and returns the first line in it that matches, or none.
// Of the patterns a line matches, a --fail-on wins over a --until: a run must not pass on
// a line that says it failed. Text after the matching line is left untaken; the caller
// stops there. Each line costs time linear in its length, at most LONGEST_MATCHED_LINE.
line_match match_lines(line_patterns &patterns, std::string_view text);

} // namespace ferrule
