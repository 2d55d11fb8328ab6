/*
 * Turns text that arrives in pieces into TAP lines and a running verdict. gather_tap_text collects
 * characters in the reader until a line break and has read_tap_line parse the result;
 * take_tap_line then counts that line against the plan. One gather call yields at most one line
 * and returns how much text it used, so the rest has to be passed in again.
 */
#include "console/tap_reader.h"

#include <cctype>
#include <climits>

#include "common/tuning.h"

namespace ferrule {

namespace {

// Consumes the word only on a match. A miss leaves the text as it was, so callers can try one word
// after another.
bool take_word(std::string_view &text, std::string_view word) {
    if (text.substr(0, word.size()) != word) return false;
    text.remove_prefix(word.size());
    return true;
}

void skip_spaces(std::string_view &text) {
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t'))
        text.remove_prefix(1);
}

// A positive decimal number, or -1 when `text` does not begin with one.
int take_number(std::string_view &text) {
    long long value = 0;
    size_t digits = 0;
    while (digits < text.size() && isdigit(static_cast<unsigned char>(text[digits])) != 0) {
        value = value * 10 + (text[digits] - '0');
        // Checked after each digit, so the sum cannot overflow long long. A number such as
        // 2147483648 gives -1 and its digits stay in the text.
        if (value > INT_MAX) return -1;
        ++digits;
    }
    if (digits == 0) return -1;
    text.remove_prefix(digits);
    return static_cast<int>(value);
}

std::string_view trimmed(std::string_view text) {
    skip_spaces(text);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Only the text is lowered, so `word` must be given in lower case.
bool starts_without_case(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

// "name # SKIP reason": the name, and the directive after the first unescaped "#".
void take_description(std::string_view text, tap_line &line) {
    skip_spaces(text);
    take_word(text, "- ");
    size_t hash = 0;
    // For "- a \# b # SKIP slow" the first "#" is passed over: the name becomes "a \# b",
    // backslash kept, and the reason "slow".
    while (hash < text.size() && (text[hash] != '#' || (hash > 0 && text[hash - 1] == '\\')))
        ++hash;
    line.name = std::string(trimmed(text.substr(0, hash)));
    if (hash == text.size()) return;
    std::string_view directive = text.substr(hash + 1);
    skip_spaces(directive);
    if (starts_without_case(directive, "skip")) {
        line.directive = tap_directive::skip;
        directive.remove_prefix(4);
    } else if (starts_without_case(directive, "todo")) {
        line.directive = tap_directive::todo;
        directive.remove_prefix(4);
    } else {
        // An unknown directive is dropped, but the name still ends before its "#".
        return;
    }
    // "SKIPPED" and "SKIP:" read as SKIP.
    while (!directive.empty() && isalpha(static_cast<unsigned char>(directive[0])) != 0)
        directive.remove_prefix(1);
    take_word(directive, ":");
    line.reason = std::string(trimmed(directive));
}

} // namespace

tap_line read_tap_line(std::string_view text) {
    tap_line line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::string_view rest = text;
    if (take_word(rest, "Bail out!")) {
        line.kind = tap_line_kind::bail_out;
        line.reason = std::string(trimmed(rest));
        return line;
    }
    if (take_word(rest, "1..")) {
        const int planned = take_number(rest);
        skip_spaces(rest);
        // "1..0" is accepted as a plan of no tests, while "1..5x" is not taken as a plan.
        if (planned >= 0 && (rest.empty() || rest[0] == '#')) {
            line.kind = tap_line_kind::plan;
            line.number = planned;
        }
        return line;
    }
    rest = text;
    const bool ok = take_word(rest, "ok");
    if (!ok && !take_word(rest, "not ok")) return line;
    // "okay" is no test line: the word must end there.
    if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t' && rest[0] != '#') return line;
    line.kind = tap_line_kind::test;
    line.ok = ok;
    skip_spaces(rest);
    line.number = take_number(rest);
    // 0 stands for a test without a usable number; take_tap_line then names a failure by its place
    // in the stream.
    if (line.number < 0) line.number = 0;
    take_description(rest, line);
    return line;
}

tap_verdict take_tap_line(tap_reader &reader, const tap_line &line) {
    switch (line.kind) {
    case tap_line_kind::other:
        break;
    case tap_line_kind::bail_out:
        return tap_verdict::failed;
    case tap_line_kind::plan:
        // A second plan is no plan: the stream is wrong.
        if (reader.planned >= 0) return tap_verdict::failed;
        // After three tests, "1..3" completes the run and "1..4" fails it at once. A plan between
        // tests therefore fails too.
        reader.planned = line.number;
        // A plan given last closes the stream: it must count what came.
        if (reader.seen > 0 && reader.seen != reader.planned) return tap_verdict::failed;
        break;
    case tap_line_kind::test:
        ++reader.seen;
        if (!line.ok && line.directive != tap_directive::todo) {
            ++reader.failed;
            if (reader.first_failure.empty())
                reader.first_failure = "not ok " +
                                       std::to_string(line.number > 0 ? line.number : reader.seen) +
                                       " - " + line.name;
        }
        if (reader.planned >= 0 && reader.seen > reader.planned) return tap_verdict::failed;
        break;
    }
    // A failed test does not end the run: the verdict stays running until a plan is known and as
    // many tests have come. With "1..2", a "not ok" followed by an "ok" gives running, then
    // failed.
    if (reader.planned < 0 || reader.seen < reader.planned) return tap_verdict::running;
    return reader.failed == 0 ? tap_verdict::passed : tap_verdict::failed;
}

size_t gather_tap_text(tap_reader &reader, std::string_view text, tap_line &read, bool &ended) {
    ended = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            // The limit bounds memory on input without line breaks; the excess is dropped and the
            // line marked as cut.
            if (reader.line.size() < LONGEST_MATCHED_LINE)
                reader.line += text[i];
            else
                reader.line_cut = true;
            continue;
        }
        // A line cut short is no TAP line: only its start was kept.
        read = reader.line_cut ? tap_line{} : read_tap_line(reader.line);
        reader.line.clear();
        reader.line_cut = false;
        ended = true;
        return i + 1;
    }
    // No line break came: the partial line stays in the reader for the next call, and `read` is
    // left untouched.
    return text.size();
}

} // namespace ferrule
