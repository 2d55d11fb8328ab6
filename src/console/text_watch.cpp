/*
 * Gathers the console's text into lines and tries each finished line against the compiled
 * patterns. The unfinished line is kept in the watch between calls, so "ab" followed by "c\n" is
 * matched as "abc". A match points into the watch's pattern list, so adding another pattern may
 * leave it dangling.
 */
#include "console/text_watch.h"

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

text_match match_line(const text_watch &watch) {
    const watched_pattern *until = nullptr;
    for (const watched_pattern &pattern : watch.patterns) {
        // The first --until that matches is kept and later ones are skipped, but the loop runs on,
        // since a --fail-on further down still wins.
        if (pattern.use == pattern_use::until && until != nullptr) continue;
        if (!matches(pattern.compiled, watch.line, watch.line_cut)) continue;
        if (pattern.use == pattern_use::fail_on) return {&pattern};
        until = &pattern;
    }
    return {until};
}

} // namespace

text_watch::~text_watch() {
    for (watched_pattern &pattern : patterns)
        regfree(&pattern.compiled);
}

bool watch_for(text_watch &watch, pattern_use use, const char *source, std::string &error) {
    watched_pattern pattern{{}, source, use};
    const int code = regcomp(&pattern.compiled, source, REG_EXTENDED | REG_NOSUB);
    if (code != 0) {
        char reason[256];
        regerror(code, &pattern.compiled, reason, sizeof reason);
        error = reason;
        return false;
    }
    // The copy in the list takes over what regcomp allocated; the local has no destructor, so only
    // the watch's destructor frees it.
    watch.patterns.push_back(pattern);
    return true;
}

bool pattern_compiles(const char *source, std::string &error) {
    text_watch scratch;
    return watch_for(scratch, pattern_use::until, source, error);
}

text_match watch_text(text_watch &watch, std::string_view text) {
    if (watch.patterns.empty()) return {};
    for (const char c : text) {
        if (c != '\n') {
            if (watch.line.size() < LONGEST_MATCHED_LINE)
                watch.line += c;
            else
                watch.line_cut = true;
            continue;
        }
        // In a cut line the last byte kept is not the one before "\n", so a "\r" there stays.
        if (!watch.line_cut && !watch.line.empty() && watch.line.back() == '\r')
            watch.line.pop_back();
        const text_match found = match_line(watch);
        watch.line.clear();
        watch.line_cut = false;
        if (found.pattern != nullptr) return found;
    }
    return {};
}

} // namespace ferrule
