#include "console/line_patterns.h"

namespace ferrule {

namespace {

// regexec over the whole line, 0 bytes included: glibc reads the bounds from the first
// match when REG_STARTEND is given, even under REG_NOSUB.
bool matches(const regex_t &compiled, const std::string &line, bool cut) {
    regmatch_t bounds{};
    bounds.rm_so = 0;
    bounds.rm_eo = static_cast<regoff_t>(line.size());
    const int flags = REG_STARTEND | (cut ? REG_NOTEOL : 0);
    return regexec(&compiled, line.c_str(), 1, &bounds, flags) == 0;
}

line_match match_line(const line_patterns &patterns) {
    const compiled_pattern *until = nullptr;
    for (const compiled_pattern &pattern : patterns.patterns) {
        if (pattern.use == pattern_use::until && until != nullptr) continue;
        if (!matches(pattern.compiled, patterns.line, patterns.line_cut)) continue;
        if (pattern.use == pattern_use::fail_on) return {&pattern};
        until = &pattern;
    }
    return {until};
}

} // namespace

line_patterns::~line_patterns() {
    for (compiled_pattern &pattern : patterns)
        regfree(&pattern.compiled);
}

bool add_line_pattern(line_patterns &patterns, pattern_use use, const char *source,
                      std::string &error) {
    compiled_pattern pattern{{}, source, use};
    const int code = regcomp(&pattern.compiled, source, REG_EXTENDED | REG_NOSUB);
    if (code != 0) {
        char reason[256];
        regerror(code, &pattern.compiled, reason, sizeof reason);
        error = reason;
        return false;
    }
    patterns.patterns.push_back(pattern);
    return true;
}

bool pattern_compiles(const char *source, std::string &error) {
    line_patterns scratch;
    return add_line_pattern(scratch, pattern_use::until, source, error);
}

line_match match_lines(line_patterns &patterns, std::string_view text) {
    if (patterns.patterns.empty()) return {};
    for (const char c : text) {
        if (c != '\n') {
            if (patterns.line.size() < LONGEST_MATCHED_LINE)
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
