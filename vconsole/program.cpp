/*
 * Turns a script into a Program, a list of steps, one line at a time. A line's first token picks
 * what it does and the rest are arguments. Data lines add no step but change the request added
 * last, so line order matters. A faulty line gives a warning and parsing goes on; load_program
 * prints the warnings to stderr and returns an empty program when it has no readable file.
 */
#include "program.h"

#include "script_text.h"

#include <cstdio>

namespace vconsole {

namespace {

using Args = std::vector<Token>;

bool append_hex(const Args &args, std::vector<std::uint8_t> &out) {
    for (const Token &t : args) {
        const auto b = parse_hex_byte(t.text);
        // Quoted tokens are refused even when their text would read as hex. An empty list
        // succeeds, so callers that need a byte must check for that themselves.
        if (!b || t.quoted) return false;
        out.push_back(*b);
    }
    return true;
}

std::optional<std::uint8_t> parse_code(const Token &t) {
    // A single character stands for itself, even a digit: 5 gives 0x35, not 5. Longer tokens are
    // read as hex.
    if (t.text.size() == 1) return static_cast<std::uint8_t>(t.text[0]);
    return parse_hex_byte(t.text);
}

bool parse_options(const Args &args, std::size_t first, Request &r) {
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string &opt = args[i].text;
        if (opt == "bad_crc") {
            r.bad_crc = true;
        } else if (opt == "nodata") {
            r.nodata = true;
        } else if (opt == "stall") {
            const auto n = i + 1 < args.size() ? parse_u32(args[i + 1].text) : std::nullopt;
            // The value is tested first, which also proves that a next token exists to look at. A
            // leading minus is refused here whatever parse_u32 makes of it.
            if (!n || args[i + 1].text[0] == '-') return false;
            // Steps over the value so that the loop does not take it for an option.
            ++i;
            r.stall = *n;
        } else if (opt == "short" || opt == "split" || opt == "damage_block") {
            const auto n = i + 1 < args.size() ? parse_int(args[i + 1].text) : std::nullopt;
            if (!n) return false;
            ++i;
            if (opt == "short") {
                if (*n < 0 || *n > 10) return false;
                r.short_frame = static_cast<unsigned>(*n);
            } else if (opt == "split") {
                // At least one frame byte comes after the pause, or nothing is split.
                if (*n < 0 || *n > 9) return false;
                r.split_frame = static_cast<unsigned>(*n);
            } else {
                if (*n < 1 || *n > 0x7FFFFFFF) return false;
                r.damage_block = static_cast<unsigned>(*n);
            }
        } else {
            return false;
        }
    }
    return true;
}

bool parse_request(const Args &args, Step &step) {
    if (args.size() < 3) return false;
    const auto code = parse_code(args[0]);
    const auto p1 = parse_u32(args[1].text);
    const auto p2 = parse_u32(args[2].text);
    if (!code || !p1 || !p2) return false;
    step.kind = Step::Kind::request;
    step.request.code = *code;
    step.request.p1 = *p1;
    step.request.p2 = *p2;
    // Options start after the code and two parameters. A request cannot have both a short and a
    // split frame in force.
    return parse_options(args, 3, step.request) &&
           !(step.request.short_frame && step.request.split_frame);
}

// Handles the lines that add data to the request just before them.
bool parse_data(const std::string &key, const Args &args, Request &r) {
    if (key == "data_pattern") {
        // Drops what earlier data lines gathered, whereas the other two keys append: data "ab"
        // followed by data_hex 63 leaves the bytes 61 62 63.
        r.data.clear();
        return args.empty();
    }
    if (key == "data_hex") return append_hex(args, r.data);
    if (args.size() != 1 || !args[0].quoted) return false;
    r.data.insert(r.data.end(), args[0].text.begin(), args[0].text.end());
    return true;
}

// Returns an error text, empty when the line was taken.
std::string parse_step_line(const std::string &key, const Args &args, Program &p) {
    // Built aside and added only at the end, so a refused line leaves no half-made step behind.
    // The text and hex keys rely on the default kind.
    Step step;
    if (key == "text") {
        if (args.size() != 1 || !args[0].quoted) return "text wants one quoted string";
        step.bytes.assign(args[0].text.begin(), args[0].text.end());
        // 0x10 on the wire starts a PCDRV request; raw bytes must say so with `hex`.
        for (std::uint8_t b : step.bytes)
            if (b == 0x10) return "text may not hold 0x10 (use hex)";
    } else if (key == "hex") {
        // The empty check is needed here because append_hex accepts an empty list.
        if (args.empty() || !append_hex(args, step.bytes)) return "hex wants hex bytes";
    } else if (key == "pause") {
        step.kind = Step::Kind::pause;
        if (args.size() > 1) return "pause takes one count at most";
        if (args.size() == 1) {
            // Without an argument this is not reached and the step keeps its default count.
            const auto n = parse_count(args[0].text);
            if (!n || *n > 1000000) return "pause wants a count from 1 to 1000000";
            step.pauses = static_cast<unsigned>(*n);
        }
    } else if (key == "end") {
        if (!args.empty()) return key + " takes nothing";
        step.kind = Step::Kind::end;
    } else if (key == "request") {
        if (!parse_request(args, step)) return "bad request line";
    } else if (key == "data" || key == "data_hex" || key == "data_pattern") {
        // Only the very last step is looked at, so a pause between a request and its data makes
        // the data line an error.
        if (p.steps.empty() || p.steps.back().kind != Step::Kind::request)
            return key + " must follow a request";
        // Returns before the push below, since the line changed an existing step.
        return parse_data(key, args, p.steps.back().request) ? "" : "bad " + key + " line";
    } else {
        return "unknown step " + key;
    }
    p.steps.push_back(std::move(step));
    return {};
}

} // namespace

Program parse_program(std::string_view text, std::vector<std::string> &warnings) {
    Program p;
    std::vector<Token> tokens;
    unsigned number = 0;
    for (std::string_view line : split_lines(text)) {
        // Counted before tokenizing, so blank and faulty lines count too and a warning's number
        // matches the script.
        ++number;
        std::string error = tokenize(line, tokens);
        // The emptiness test also guards begin() + 1 and tokens[0] below.
        if (error.empty() && !tokens.empty()) {
            const Args args(tokens.begin() + 1, tokens.end());
            error = parse_step_line(tokens[0].text, args, p);
        }
        if (!error.empty())
            warnings.push_back("vconsole: program line " + std::to_string(number) + ": " + error +
                               ", skipped");
    }
    return p;
}

Program load_program(const std::string &path) {
    // An empty path means no program was asked for, so it passes silently, unlike a file that
    // cannot be read.
    if (path.empty()) return Program{};
    std::string text;
    if (!read_whole_file(path, text)) {
        std::fprintf(stderr, "vconsole: cannot read program %s\n", path.c_str());
        return Program{};
    }
    std::vector<std::string> warnings;
    Program p = parse_program(text, warnings);
    for (const std::string &w : warnings)
        std::fprintf(stderr, "%s\n", w.c_str());
    return p;
}

} // namespace vconsole
