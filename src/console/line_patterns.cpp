#include "console/line_patterns.h"

#include <cstring>

namespace ferrule {

namespace {

// POSIX ERE read by an engine that runs in time linear in the line and in bounded memory.
// Latin-1 makes every byte one character, so "." takes a 0 byte or any byte of UTF-8 as
// grep -E does in the C locale; GNU's \w, \s and \b are kept.
re2::RE2::Options pattern_options() {
    re2::RE2::Options options;
    options.set_posix_syntax(true);
    options.set_longest_match(true);
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_never_nl(false);
    options.set_dot_nl(true);
    options.set_perl_classes(true);
    options.set_word_boundary(true);
    options.set_log_errors(false);
    options.set_max_mem(PATTERN_MEMORY_BUDGET);
    return options;
}

// The escapes grep -E takes that this engine cannot: "\1" to "\9" (a group matched
// again cannot be found in linear time), and GNU's word edges, which it would read as the
// plain characters. Returns why, or null.
const char *escape_refused(const char *source) {
    for (const char *c = source; *c != '\0'; ++c) {
        if (*c != '\\') continue;
        if (c[1] >= '1' && c[1] <= '9')
            return "back-references (\\1 to \\9) cannot be matched in linear time";
        if (c[1] == '<' || c[1] == '>' || c[1] == '`' || c[1] == '\'')
            return "GNU's \\<, \\>, \\` and \\' are not taken: \\b is a word's edge";
        if (c[1] != '\0') ++c;
    }
    return nullptr;
}

// Why the engine refused `source`, in words a user can act on.
std::string refusal(const re2::RE2 &compiled) {
    if (compiled.error_code() == re2::RE2::ErrorPatternTooLarge)
        return "it needs more than " + std::to_string(PATTERN_MEMORY_BUDGET >> 20) +
               " MiB to match";
    if (compiled.error_code() == re2::RE2::ErrorRepeatSize)
        return compiled.error() + " (a count goes up to 1000, counts inside counts too)";
    return compiled.error();
}

// The line, matched up to LONGEST_MATCHED_LINE bytes. A cut line keeps one byte past
// the bound in `line`, so that "$" finds text after the part matched and no end there.
bool matches(const re2::RE2 &compiled, const std::string &line) {
    const size_t end = line.size() < LONGEST_MATCHED_LINE ? line.size() : LONGEST_MATCHED_LINE;
    return compiled.Match(line, 0, end, re2::RE2::UNANCHORED, nullptr, 0);
}

line_match match_line(const line_patterns &patterns) {
    const compiled_pattern *until = nullptr;
    for (const compiled_pattern &pattern : patterns.patterns) {
        if (pattern.use == pattern_use::until && until != nullptr) continue;
        if (!matches(*pattern.compiled, patterns.line)) continue;
        if (pattern.use == pattern_use::fail_on) return {&pattern};
        until = &pattern;
    }
    return {until};
}

} // namespace

bool add_line_pattern(line_patterns &patterns, pattern_use use, const char *source,
                      std::string &error) {
    if (std::strchr(source, '\n') != nullptr) {
        error = "a pattern cannot hold a newline: the console's text is matched line by line";
        return false;
    }
    if (const char *why = escape_refused(source)) {
        error = why;
        return false;
    }
    auto compiled = std::make_unique<re2::RE2>(source, pattern_options());
    if (!compiled->ok()) {
        error = refusal(*compiled);
        return false;
    }
    patterns.patterns.push_back({std::move(compiled), source, use});
    return true;
}

bool pattern_compiles(const char *source, std::string &error) {
    line_patterns scratch;
    return add_line_pattern(scratch, pattern_use::until, source, error);
}

// A line holds at most one byte past LONGEST_MATCHED_LINE: room for the "\r" of a line
// exactly that long, or the mark of a cut one.
line_match match_lines(line_patterns &patterns, std::string_view text) {
    if (patterns.patterns.empty()) return {};
    for (const char c : text) {
        if (c != '\n') {
            if (patterns.line.size() <= LONGEST_MATCHED_LINE)
                patterns.line += c;
            else
                patterns.line_cut = true;
            continue;
        }
        if (!patterns.line_cut && !patterns.line.empty() && patterns.line.back() == '\r')
            patterns.line.pop_back();
        const line_match found = match_line(patterns);
        patterns.line.clear();
        patterns.line_cut = false;
        if (found.pattern != nullptr) return found;
    }
    return {};
}

} // namespace ferrule
