/*
 * Turns the text of a scenario file into a Scenario, starting from the defaults and letting each
 * line change them. parse_scenario splits the text into lines and tokens, checks the first token
 * against known_key, and hands the rest to parse_line, which picks a small parser by key and
 * writes into the Scenario. Those parsers report a bad value by returning false, which becomes a
 * warning, and the line then has no effect. Lines apply in order, so a later one adds to or
 * replaces what an earlier one set. load_scenario wraps this for a directory and prints the
 * warnings.
 */
#include "scenario.h"

#include "script_text.h"

#include <algorithm>
#include <cstdio>

namespace vconsole {

namespace {

using Args = std::vector<Token>;

// Leaves out as it was when the word is neither on nor off, so a misspelt line keeps the earlier
// setting.
bool parse_on_off(const Args &args, bool &out) {
    if (args.size() != 1) return false;
    if (args[0].text == "on")
        out = true;
    else if (args[0].text == "off")
        out = false;
    else
        return false;
    return true;
}

// Takes one number per line and adds it to the set, so `write_fails 2` and `write_fails 5` on two
// lines pick both the second and the fifth write. Once a line has said `every`, later numbers
// change nothing, since CountSet::hit tests that flag first.
bool parse_counts(const Args &args, CountSet &out, bool every_allowed) {
    if (args.size() != 1) return false;
    if (every_allowed && args[0].text == "every") {
        out.every = true;
        return true;
    }
    const auto n = parse_count(args[0].text);
    if (!n) return false;
    out.which.insert(*n);
    return true;
}

// `N [code]` where code is a negative libftdi/libusb return value.
bool parse_count_code(const Args &args, std::map<std::uint64_t, int> &out, int fallback) {
    // Everything is checked before the map is touched, so a good count with a bad code records
    // nothing.
    if (args.empty() || args.size() > 2) return false;
    const auto n = parse_count(args[0].text);
    if (!n) return false;
    int code = fallback;
    if (args.size() == 2) {
        const auto value = parse_int(args[1].text);
        // Accepts codes from -100000 to -1. Zero and positive values are refused because a
        // scripted failure has to be negative, and the bound keeps the cast to int lossless.
        if (!value || *value >= 0 || *value < -100000) return false;
        code = static_cast<int>(*value);
    }
    // Assignment rather than insert: `open_fails 2 -4` after `open_fails 2` leaves -4 for the
    // second open.
    out[*n] = code;
    return true;
}

// Without a second word the answer byte is 'B'. A repeated frame number takes the byte of the
// later line.
bool parse_refusal(const Args &args, std::map<std::uint64_t, std::uint8_t> &out) {
    if (args.empty() || args.size() > 2) return false;
    const auto n = parse_count(args[0].text);
    if (!n) return false;
    std::uint8_t answer = 'B';
    if (args.size() == 2) {
        const auto value = parse_byte_value(args[1].text);
        if (!value) return false;
        answer = *value;
    }
    out[*n] = answer;
    return true;
}

// One whole number from low to high.
bool parse_bounded(const Args &args, unsigned low, unsigned high, unsigned &out) {
    // The comparison is done in 64 bits, so -1 is below a low of 0 and is refused rather than
    // wrapping to a huge unsigned value.
    const auto value = args.size() == 1 ? parse_int(args[0].text) : std::nullopt;
    if (!value || *value < low || *value > high) return false;
    out = static_cast<unsigned>(*value);
    return true;
}

// The modeled clock's parameters. The chip's buffers must hold a packet.
bool parse_model(const std::string &key, const Args &args, HardwareModel &m) {
    constexpr unsigned most = 100000000;
    if (key == "console_rate") return parse_bounded(args, 1000, most, m.console_rate);
    if (key == "console_answer_us") return parse_bounded(args, 0, most, m.console_answer_us);
    if (key == "console_check_us") return parse_bounded(args, 0, most, m.console_check_us);
    // The two minimums differ because a 64-byte packet toward the host carries two status bytes,
    // leaving 62 from the buffer, while one toward the console is all data.
    if (key == "fifo_to_console") return parse_bounded(args, 64, 1 << 20, m.fifo_to_console);
    if (key == "fifo_to_host") return parse_bounded(args, 62, 1 << 20, m.fifo_to_host);
    if (key == "packets_per_frame") return parse_bounded(args, 1, 19, m.packets_per_frame);
    if (key == "host_turnaround_us") return parse_bounded(args, 0, most, m.host_turnaround_us);
    if (key == "console_reads_while_busy") return parse_on_off(args, m.console_reads_while_busy);
    return false;
}

// Serial numbers as a string descriptor can carry them.
bool parse_serials(const Args &args, std::vector<std::string> &out) {
    if (args.empty() || args.size() > most_adapters) return false;
    // Collected aside so that one serial that is too long leaves the previous list whole. A good
    // line replaces the list, the default serial included, instead of adding to it.
    std::vector<std::string> serials;
    for (const Token &arg : args) {
        if (arg.text.size() > longest_serial) return false;
        serials.push_back(arg.text);
    }
    out = serials;
    return true;
}

// Returns false both for a bad value and for a key it does not handle. The caller rules out the
// second with known_key first, so false reads as a bad value there.
bool parse_line(const std::string &key, const Args &args, const std::string &dir, Scenario &sc) {
    if (key == "adapter") {
        if (args.size() != 1 || (args[0].text != "absent" && args[0].text != "present"))
            return false;
        sc.adapter_absent = args[0].text == "absent";
        return true;
    }
    if (key == "open_fails") return parse_count_code(args, sc.open_fails, default_open_failure);
    if (key == "close_fails") return parse_counts(args, sc.close_fails, false);
    if (key == "write_fails") return parse_counts(args, sc.write_fails, false);
    if (key == "read_fails") return parse_count_code(args, sc.read_fails, default_read_failure);
    if (key == "latency_fails") return parse_counts(args, sc.latency_fails, false);
    if (key == "refuse_frame") return parse_refusal(args, sc.refuse_frames);
    if (key == "damage_to_host") return parse_counts(args, sc.damage_to_host, true);
    if (key == "damage_to_console") return parse_counts(args, sc.damage_to_console, true);
    if (key == "damage_keeps_crc") return parse_counts(args, sc.damage_keeps_crc, true);
    if (key == "silent_after" || key == "latency_ms") {
        const auto value = args.size() == 1 ? parse_int(args[0].text) : std::nullopt;
        // Zero is allowed for both keys, unlike the 1-based counts above. Only latency_ms has an
        // upper limit, 60000, which is tested before its cast to unsigned.
        if (!value || *value < 0) return false;
        if (key == "silent_after")
            sc.silent_after = static_cast<std::uint64_t>(*value);
        else if (*value > 60000)
            return false;
        else
            sc.latency_ms = static_cast<unsigned>(*value);
        return true;
    }
    if (key == "answer_delay_ms") return parse_bounded(args, 0, 600000, sc.answer_delay_ms);
    if (key == "restart_ms") return parse_bounded(args, 0, 600000, sc.restart_ms);
    if (key == "packets") {
        if (args.size() != 1 || (args[0].text != "eager" && args[0].text != "timer")) return false;
        sc.eager_packets = args[0].text == "eager";
        return true;
    }
    // A model key with a bad value also gives false here; it then matches none of the keys below
    // and ends at the final return false, as it should.
    if (parse_model(key, args, sc.model)) return true;
    if (key == "vram_window") return parse_on_off(args, sc.vram_window);
    if (key == "wire_log") return parse_on_off(args, sc.wire_log);
    if (key == "program") {
        // The empty check must come before file[0] is looked at below.
        if (args.size() != 1 || args[0].text.empty()) return false;
        const std::string &file = args[0].text;
        // An absolute path stays as it is; a relative one is joined to the scenario's directory,
        // so `program demo` with dir /tmp/vc gives /tmp/vc/demo. With an empty dir the path is
        // kept as written.
        sc.program_path = file[0] == '/' || dir.empty() ? file : dir + "/" + file;
        return true;
    }
    if (key == "adapters") return parse_serials(args, sc.adapters);
    if (key == "console_behind") {
        // An empty serial is refused because an empty console_behind already means that no adapter
        // was chosen.
        if (args.size() != 1 || args[0].text.empty()) return false;
        sc.console_behind = args[0].text;
        return true;
    }
    if (key == "program_starts") {
        if (args.size() != 1 || (args[0].text != "exec" && args[0].text != "open")) return false;
        sc.program_starts_at_open = args[0].text == "open";
        return true;
    }
    return false;
}

// Lets the caller tell an unknown key from a bad value. The list must match the keys in parse_line
// and parse_model: a key added there but not here is reported as unknown and never parsed.
bool known_key(const std::string &key) {
    static const char *const keys[] = {
        "adapter",           "open_fails",    "close_fails",       "write_fails",
        "read_fails",        "latency_fails", "refuse_frame",      "damage_to_host",
        "damage_to_console", "silent_after",  "latency_ms",        "answer_delay_ms",
        "packets",           "console_rate",  "console_answer_us", "console_check_us",
        "fifo_to_console",   "fifo_to_host",  "packets_per_frame", "host_turnaround_us",
        "vram_window",       "program",       "program_starts",    "wire_log",
        "damage_keeps_crc",  "adapters",      "console_behind",    "console_reads_while_busy",
        "restart_ms"};
    for (const char *k : keys)
        if (key == k) return true;
    return false;
}

} // namespace

Scenario parse_scenario(std::string_view text, const std::string &dir,
                        std::vector<std::string> &warnings) {
    Scenario sc;
    std::vector<Token> tokens;
    unsigned number = 0;
    for (std::string_view line : split_lines(text)) {
        // Counted before any line is skipped, so blank and comment lines count and the number in a
        // warning matches the file.
        ++number;
        const std::string where = " (scenario line " + std::to_string(number) + ")";
        if (std::string error = tokenize(line, tokens); !error.empty()) {
            warnings.push_back("vconsole: " + error + where + ", ignored");
            continue;
        }
        // Blank and comment-only lines pass without a warning. The check also makes tokens[0] and
        // begin() + 1 below valid.
        if (tokens.empty()) continue;
        const std::string key = tokens[0].text;
        const Args args(tokens.begin() + 1, tokens.end());
        if (!known_key(key))
            warnings.push_back("vconsole: unknown scenario key " + key + where + ", ignored");
        else if (!parse_line(key, args, dir, sc))
            warnings.push_back("vconsole: bad value for scenario key " + key + where + ", ignored");
    }
    // Checked after the last line, so console_behind may come before the adapters line it refers
    // to. Without an adapters line the name is compared with the default serial.
    if (!sc.console_behind.empty() &&
        std::find(sc.adapters.begin(), sc.adapters.end(), sc.console_behind) == sc.adapters.end()) {
        warnings.push_back("vconsole: console_behind names no adapter that is plugged in, ignored");
        // Clearing the name brings back the default, the first adapter.
        sc.console_behind.clear();
    }
    return sc;
}

Scenario load_scenario(const std::string &dir) {
    std::string text;
    // A file that cannot be read gives the plain defaults without a warning, the same as an empty
    // dir.
    if (dir.empty() || !read_whole_file(dir + "/scenario", text)) return Scenario{};
    std::vector<std::string> warnings;
    Scenario sc = parse_scenario(text, dir, warnings);
    // Warnings do not stop the load: the Scenario returned holds whatever the good lines set.
    for (const std::string &w : warnings)
        std::fprintf(stderr, "%s\n", w.c_str());
    return sc;
}

} // namespace vconsole
