#include "soak/pcdrv_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "soak/fault_schedule.h"
#include "soak/outcome_checks.h"
#include "soak/scratch.h"
#include "support/ferrule_run.h"
#include "support/hex.h"
#include "support/pcdrv_log.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t BLOCK_SIZE = 2048;
// The program's last words: once they are out, every request has had its answer.
constexpr const char *LAST_WORDS = "done\n";

// What a request's `data_pattern` sends: byte i is i * 7 + 3.
bytes pattern_bytes(uint32_t size) {
    bytes out(size);
    for (uint32_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(i * 7u + 3u);
    return out;
}

// Whether the console has said all it ever will and the host is waiting on: the host
// has read the `limit` bytes the console sends before it falls silent, and a read after
// them came back empty. Taken from the console's wire log.
bool console_fell_silent(const console_dir &console, uint64_t limit) {
    std::istringstream lines(console.read_text("wire.log"));
    std::string line;
    uint64_t heard = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string what;
        long asked = 0, result = 0;
        if (!(fields >> what >> asked >> result) || what != "read") continue;
        if (result == 0 && heard >= limit) return true;
        if (result > 0) heard += static_cast<uint64_t>(result);
    }
    return false;
}

// Whether `file` is what a run of write requests left: each reply (hex) says how much
// of its data went in; a request the console got no reply to, because its data phase
// broke off, may have left any whole number of its blocks, and a failed one none.
bool holds_writes(const bytes &file, bool exists,
                  const std::vector<std::pair<const bytes *, std::string>> &writes) {
    std::set<size_t> ends = {0}; // where the file may end after the requests so far
    for (const auto &[data, reply] : writes) {
        std::set<size_t> lengths;
        if (reply == "ffffffff")
            lengths.insert(0);
        else if (reply.size() == 8)
            lengths.insert(std::stoul(reply, nullptr, 16));
        else
            for (size_t length = 0;; length += BLOCK_SIZE) {
                lengths.insert(std::min(length, data->size()));
                if (length >= data->size()) break;
            }
        std::set<size_t> next;
        for (size_t end : ends)
            for (size_t length : lengths)
                if (length <= data->size() && end + length <= file.size() &&
                    std::equal(data->begin(), data->begin() + static_cast<long>(length),
                               file.begin() + static_cast<long>(end)))
                    next.insert(end + length);
        ends = next;
    }
    return ends.count(file.size()) != 0 && (exists || file.empty());
}

// The program: the create and the two writes, the read, with now and then a pause (one
// host read comes back empty) between steps, a frame split across such a pause, a
// damaged block and at most one bad frame CRC among the create and the writes.
struct session_program {
    std::string text;
    uint32_t first = 0, second = 0, asked = 0; // the two writes' and the read's lengths
    int bad = -1; // which of create, write, write went out with a bad frame CRC (-1: none)
    int damaged_blocks = 0, pauses = 0, splits = 0;
};

session_program make_program(random_source &rng) {
    session_program p;
    p.first = rng.length(9000);
    p.second = rng.length(9000);
    // A read of nothing now and then: its reply and its empty data phase.
    p.asked = rng.chance(15) ? 0 : rng.length(9000);
    p.bad = rng.chance(25) ? static_cast<int>(rng.below(3)) : -1;
    auto request = [&](const std::string &head, uint32_t length, int which) {
        std::string line = "request " + head + " " + std::to_string(length);
        const uint32_t blocks = (length + BLOCK_SIZE - 1) / BLOCK_SIZE;
        if (blocks > 0 && rng.chance(40)) {
            line += " damage_block " + std::to_string(rng.between(1, blocks));
            ++p.damaged_blocks;
        }
        if (p.bad == which && which >= 0) line += " bad_crc";
        if (rng.chance(20)) {
            line += " split " + std::to_string(rng.below(10));
            ++p.splits;
        }
        return line + "\n";
    };
    auto maybe_pause = [&] {
        if (!rng.chance(30)) return std::string();
        ++p.pauses;
        return std::string("pause\n");
    };
    p.text = "text \"start\\n\"\n" + maybe_pause();
    p.text += request("C 0", 8, 0) + "data \"out.bin\\0\"\n" + maybe_pause();
    p.text += request("W 2", p.first, 1) + "data_pattern\n" + maybe_pause();
    p.text += request("W 2", p.second, 2) + "data_pattern\n" + maybe_pause();
    p.text += request("c 2", 0, -1) + maybe_pause();
    p.text += request("O 0", 7, -1) + "data \"in.bin\\0\"\n" + maybe_pause();
    p.text += request("R 2", p.asked, -1) + maybe_pause();
    p.text += request("c 2", 0, -1) + "text \"done\\n\"\n";
    return p;
}

// Standard error without the line that says a data phase was dropped, which a console
// that falls silent in one may have caused (whether the host had given the phase up by
// the time the run was stopped depends on the machine's speed).
std::string without_dropped_phase(const std::string &err, bool silence) {
    const size_t end = err.find('\n');
    const bool dropped = silence && err.rfind("ferrule: PCDRV ", 0) == 0 &&
                         err.find(" dropped: the console stopped after ") < end;
    return dropped ? err.substr(end + 1) : err;
}

// The host directory split into the served directory's files and the rest.
void split_served(snapshot all, snapshot &served, snapshot &outside) {
    served.clear();
    outside.clear();
    for (auto &[name, content] : all) {
        if (name.rfind("served/", 0) != 0)
            outside[name] = std::move(content);
        else if (name != "served/")
            served[name.substr(7)] = std::move(content);
    }
}

} // namespace

seed_report run_pcdrv_session(uint64_t seed, uint64_t stream) {
    seed_report report;
    report.session = "pcdrv";
    report.seed = seed;
    random_source rng(seed * 0x100 + stream);
    scratch s;
    checker check{report};
    const std::string served = s.file("served");
    fs::create_directory(served);
    write_file(s.file("beside.bin"), rng.fill(100));
    const bytes input = rng.fill(rng.length(7000));
    write_file(served + "/in.bin", input);

    const session_program program = make_program(rng);
    report.program = program.text;
    traffic extent;
    extent.reads = 150;
    extent.writes = 120;
    extent.bytes_from_console = 200 + program.first + program.second + program.asked;
    const fault_schedule faults = pick_session_faults(rng, extent);
    const fault *silence = faults.first(fault_kind::silent_after);
    const bool breaking = faults.has(fault_kind::read_fails) ||
                          faults.has(fault_kind::write_fails) || silence != nullptr ||
                          faults.has(fault_kind::open_fails);
    report.scenario = "program program.txt\nprogram_starts open\n" + faults.scenario();
    if (silence != nullptr) report.scenario += "wire_log on\n";
    report.faults = static_cast<int>(faults.faults.size()) + (program.bad >= 0 ? 1 : 0) +
                    program.damaged_blocks + program.pauses + program.splits;
    s.console.scenario(report.scenario, false);
    s.console.write("program.txt", bytes(program.text.begin(), program.text.end()));

    snapshot served_before, outside_before;
    split_served(take_snapshot(s.host), served_before, outside_before);

    // The session is over when the program has said its last words, or the console has
    // said all it will; ferrule ends by itself when it loses the adapter.
    report.args = {"-c", "-p", served};
    run_options options;
    options.timeout = RUN_BOUND;
    options.stop_when = [&](const std::string &out) {
        return out.find(LAST_WORDS) != std::string::npos ||
               (silence != nullptr && console_fell_silent(s.console, silence->n));
    };
    const run_result run = run_ferrule(report.args, s.console, options);
    report.out = run.out;
    report.err = run.err;
    report.status = run.status;
    const bool complete = run.out.find(LAST_WORDS) != std::string::npos;
    report.succeeded = complete;

    check.expect(!run.timed_out, "the session did not reach its end within " +
                                     std::to_string(RUN_BOUND.count()) + " ms");
    check.expect(run.term_signal == 0,
                 "the run was killed by signal " + std::to_string(run.term_signal));
    const bool opened = !faults.has(fault_kind::open_fails);
    if (!opened) {
        check.expect(run.status == 1,
                     "exit status " + std::to_string(run.status) + " after a failed open");
        check.expect(run.err.rfind("Unable to open USB device: ", 0) == 0 &&
                         run.err.find('\n') == run.err.size() - 1,
                     "standard error holds more than the failed open");
    } else {
        // A read or write that fails outright ends the session, as a lost adapter would;
        // otherwise the session ends when it is stopped.
        const std::string err = without_dropped_phase(run.err, silence != nullptr);
        const bool lost = err.rfind("Lost the USB device: ", 0) == 0;
        const bool can_fail =
            faults.has(fault_kind::read_fails) || faults.has(fault_kind::write_fails);
        check.expect(lost ? can_fail && run.status == 1 : run.status == 128 + 15,
                     "exit status " + std::to_string(run.status) + ", expected " +
                         (lost ? "1 after the lost adapter" : "143"));
        const std::string after_loss = lost ? err.substr(err.find('\n') + 1) : err;
        const bool close_message = after_loss.rfind("Unable to close USB device: ", 0) == 0 &&
                                   after_loss.find('\n') == after_loss.size() - 1;
        check.expect(faults.has(fault_kind::close_fails) ? close_message : after_loss.empty(),
                     "standard error holds more than the adapter failures");
        check.expect(breaking || complete,
                     "the session did not reach its end without a fault to stop it");
    }

    // Nothing outside the served directory changes; in it, the file read back is as it
    // was, and the written one holds exactly what the console was told went in.
    snapshot served_after, outside_after;
    split_served(take_snapshot(s.host), served_after, outside_after);
    if (outside_after != outside_before)
        check.report.violations.push_back("outside the served directory, the host holds" +
                                          names(outside_after) + " instead of" +
                                          names(outside_before));
    check.expect(served_after.count("in.bin") != 0 && served_after["in.bin"] == input,
                 "the file the console read was changed");
    for (const auto &[name, content] : served_after)
        check.expect(name == "in.bin" || name == "out.bin",
                     "the served directory holds " + name + " (" + std::to_string(content.size()) +
                         " bytes)");
    const std::vector<request_record> log = request_log(s.console);
    static const char codes[] = {'C', 'W', 'W', 'c', 'O', 'R', 'c'};
    for (size_t i = 0; i < log.size(); ++i)
        check.expect(i < std::size(codes) && log[i].code == std::string(1, codes[i]),
                     "request " + std::to_string(i + 1) + " logged as " + log[i].code);
    auto reply_of = [&](size_t i) {
        return i < log.size() ? log[i].reply : std::string("missing");
    };
    const bytes first_data = pattern_bytes(program.first);
    const bytes second_data = pattern_bytes(program.second);
    const bool out_exists = served_after.count("out.bin") != 0;
    check.expect(holds_writes(out_exists ? served_after["out.bin"] : bytes{}, out_exists,
                              {{&first_data, reply_of(1)}, {&second_data, reply_of(2)}}),
                 "out.bin (" + std::to_string(out_exists ? served_after["out.bin"].size() : 0) +
                     " bytes) does not hold what the replies told the console");
    const uint32_t moved = std::min<uint32_t>(program.asked, static_cast<uint32_t>(input.size()));
    if (reply_of(5) != "none" && reply_of(5) != "missing") {
        bytes read_back(input.begin(), input.begin() + moved);
        read_back.resize(program.asked, 0);
        check.expect(reply_of(5) == hex8(moved) && s.console.read("pcdrv.6.bin") == read_back,
                     "the console was told it read what it did not receive");
    }
    if (!opened) check.expect(!out_exists, "a file was created without an adapter");
    if (!complete) return report;

    // The program went all the way: its text came through whole, with no request byte
    // taken for text, and every request got the reply its file operation calls for.
    check.expect(run.out == banner() + "start\n" + LAST_WORDS,
                 "the console's text did not come through whole and alone");
    const bool created = program.bad != 0;
    check.expect(created == out_exists, "out.bin exists when it should not or the reverse");
    const std::string failed = "ffffffff";
    auto write_reply = [&](int which, uint32_t size) {
        return program.bad == which ? "none" : created ? hex8(size) : failed;
    };
    const std::vector<std::string> expected = {created ? hex8(2) : "none",
                                               write_reply(1, program.first),
                                               write_reply(2, program.second),
                                               created ? hex8(0) : failed,
                                               hex8(2),
                                               hex8(moved),
                                               hex8(0)};
    std::vector<std::string> replies;
    for (const auto &request : log)
        replies.push_back(request.reply);
    check.expect(replies == expected, "the console's replies differ from the expected ones");
    return report;
}
