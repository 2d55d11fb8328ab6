#pragma once
#include <cstddef>
#include <regex.h>
#include <string>
#include <string_view>
#include <vector>

namespace ferrule {

// The longest part of one line of the console's text that is matched: a line longer
// than this is matched on its first LONGEST_MATCHED_LINE bytes, where "$" finds no end.
constexpr size_t LONGEST_MATCHED_LINE = 1 << 20;

// What a --until or a --fail-on pattern asks of a matching line.
enum class pattern_use { until, fail_on };

// A pattern as the command line gives it.
struct text_pattern {
    pattern_use use;
    const char *source;
};

struct watched_pattern {
    regex_t compiled;
    const char *source; // as the user gave it, for the record
    pattern_use use;
};

// The patterns the console's text is watched for, line by line, and the line being
// gathered. A line ends at "\n"; a "\r" before it is not part of it.
struct text_watch {
    std::vector<watched_pattern> patterns;
    std::string line;
    bool line_cut = false; // the line grew past LONGEST_MATCHED_LINE

    text_watch() = default;
    text_watch(const text_watch &) = delete;
    text_watch &operator=(const text_watch &) = delete;
    ~text_watch();
};

// Compiles `source` as a POSIX extended regular expression (as grep -E reads one) and
// adds it. Returns false with regcomp's reason in `error` when it does not compile.
bool watch_for(text_watch &watch, pattern_use use, const char *source, std::string &error);

// Whether `source` compiles as watch_for compiles it; if not, why in `error`.
bool pattern_compiles(const char *source, std::string &error);

// The pattern that ends the session, or null while none has matched.
struct text_match {
    const watched_pattern *pattern = nullptr;
};

// Takes the console's next text and returns the first line in it that matches, or none.
// Of the patterns a line matches, a --fail-on wins over a --until: a run must not pass on
// a line that says it failed. Text after the matching line is left untaken; the caller
// stops there.
text_match watch_text(text_watch &watch, std::string_view text);

} // namespace ferrule
