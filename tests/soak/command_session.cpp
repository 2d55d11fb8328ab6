#include "soak/command_session.h"

#include <algorithm>
#include <sstream>

#include "soak/outcome_checks.h"
#include "soak/scratch.h"
#include "support/ferrule_run.h"
#include "support/vram_image.h"

namespace {

constexpr uint32_t PHYSICAL = 0x1FFFFFFF;
constexpr size_t FLASH_PAGE = 128;
// The damaged block that fails a command: its third.
constexpr size_t FAILING_DAMAGE = 3;

// What the schedule leaves of the run's outcome to chance, by what ferrule promises:
// an adapter that cannot be opened, set up or closed fails the run; a command frame the
// console refuses fails it (a reset is tried twice); so does a third damaged block in
// one command, and a link that damages every block. Empty reads and up to two damaged
// blocks in the whole run must not.
struct fate {
    bool must_fail = false;
    bool must_succeed = false;
};

fate expected_fate(const fault_schedule &schedule, const command_plan &plan, bool verify) {
    const traffic &extent = plan.extent;
    fate f;
    size_t flips = 0;
    bool harmless = true;
    for (const fault &one : schedule.faults) {
        switch (one.kind) {
        case fault_kind::adapter_absent:
            f.must_fail = true;
            break;
        case fault_kind::open_fails:
            f.must_fail = f.must_fail || one.n <= extent.opens;
            break;
        case fault_kind::latency_fails:
            f.must_fail = f.must_fail || one.n <= extent.latency_sets;
            break;
        case fault_kind::close_fails:
            f.must_fail = f.must_fail || one.n <= extent.closes;
            break;
        case fault_kind::refuse_frame:
            if (one.n == 1 && (!plan.reset || schedule.has(fault_kind::refuse_frame, 2)))
                f.must_fail = true;
            break;
        case fault_kind::damage_to_host:
        case fault_kind::damage_to_console: {
            const bool to_console = one.kind == fault_kind::damage_to_console;
            const uint64_t blocks = to_console ? extent.blocks_to_console : extent.blocks_to_host;
            if (one.n == EVERY_BLOCK) {
                f.must_fail = f.must_fail || blocks > 0;
                break;
            }
            ++flips;
            continue;
        }
        case fault_kind::damage_keeps_crc:
            // Unseen by the CRC; only a read-back can fail the run over it.
            if (verify) harmless = false;
            continue;
        case fault_kind::answer_delay:
            continue;
        default:
            break;
        }
        harmless = false;
    }
    f.must_succeed = !f.must_fail && harmless && flips <= 2;
    return f;
}

// The console's memory and flash, as its state files hold them.
struct console_memory {
    bytes ram, flash, header;
    bool has_flash = false, has_header = false;
};

console_memory read_memory(const console_dir &console) {
    console_memory memory;
    memory.ram = console.read("ram.bin");
    memory.has_flash = console.exists("flash.bin");
    if (memory.has_flash) memory.flash = console.read("flash.bin");
    memory.has_header = console.exists("exec_header.bin");
    if (memory.has_header) memory.header = console.read("exec_header.bin");
    return memory;
}

int count_lines_starting(const std::string &text, const std::string &start) {
    int count = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

// The adapter failures ferrule reports on standard error; nothing else may appear there
// (a sanitizer's report would).
bool only_adapter_failures(const std::string &err) {
    static const char *const known[] = {
        "Unable to open USB device: ", "Unable to close USB device: ",
        "Unable to set the latency timer: "};
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        bool found = false;
        for (const char *start : known)
            found = found || line.rfind(start, 0) == 0;
        if (!found) return false;
    }
    return true;
}

bool mentions_any_mirror(const std::string &text, uint32_t address) {
    const uint32_t offset = address & PHYSICAL;
    for (uint32_t segment : {0x80000000u, 0xA0000000u, 0x00000000u})
        if (mentions_address(text, segment | offset)) return true;
    return false;
}

// Whether the output file holds what the run was to write.
bool output_is_new(const command_plan &plan, const std::string &path, const bytes &content) {
    if (plan.download) return content == *plan.download;
    if (!plan.rect) return false;
    unsigned w = 0, h = 0;
    const auto rgb = decode_png(path, w, h);
    const vram_rect &r = *plan.rect;
    return w == static_cast<unsigned>(r.w) && h == static_cast<unsigned>(r.h) &&
           rgb == expected_rgb(plan.vram, r.x, r.y, r.w, r.h);
}

struct run_facts {
    const command_plan &plan;
    const fault_schedule &schedule;
    bool verify;
    const run_result &run;
};

void check_status(checker &check, const run_facts &facts) {
    const run_result &run = facts.run;
    check.expect(!run.timed_out,
                 "the run did not end within " + std::to_string(RUN_BOUND.count()) + " ms");
    check.expect(run.term_signal == 0,
                 "the run was killed by signal " + std::to_string(run.term_signal));
    check.expect(run.status == 0 || run.status == 1,
                 "exit status " + std::to_string(run.status) + ", expected 0 or 1");
    const fate f = expected_fate(facts.schedule, facts.plan, facts.verify);
    if (f.must_fail)
        check.expect(run.status == 1, "exit status " + std::to_string(run.status) +
                                          " although the faults leave the run no way through");
    if (f.must_succeed)
        check.expect(run.status == 0, "exit status " + std::to_string(run.status) +
                                          " although the faults are all ones to get over");
    check.expect(only_adapter_failures(run.err), "standard error holds more than adapter failures");
    if (run.status == 0)
        check.expect(run.err.empty(), "a run that succeeded reported an adapter failure");
    if (run.status == 1)
        check.expect(run.out.find("USB error.") != std::string::npos || !run.err.empty() ||
                         facts.verify,
                     "the run failed without saying why");
}

// Host files: every one as before but the output file, which is the new one when the run
// succeeded, and the earlier one (or none) when it failed, unless only the close failed:
// never partial, never a leftover temporary file.
void check_host_files(checker &check, const run_facts &facts, const std::string &host,
                      const snapshot &before) {
    snapshot after = take_snapshot(host);
    snapshot expected = before;
    const std::string &name = facts.plan.output;
    if (!name.empty()) {
        const auto found = after.find(name);
        const bool is_new =
            found != after.end() && output_is_new(facts.plan, host + "/" + name, found->second);
        const auto earlier = before.find(name);
        const bool untouched = earlier == before.end()
                                   ? found == after.end()
                                   : found != after.end() && found->second == earlier->second;
        // Only the close comes after the file is in place.
        bool close_can_fail = false;
        for (const fault &one : facts.schedule.faults)
            close_can_fail = close_can_fail || (one.kind == fault_kind::close_fails &&
                                                one.n <= facts.plan.extent.closes);
        if (facts.run.status == 0)
            check.expect(is_new, name + " does not hold what the run was to write");
        else if (close_can_fail)
            check.expect(is_new || untouched,
                         name + " is neither the earlier file nor the whole new one");
        else
            check.expect(untouched, name + " is not the earlier file after the run failed");
        after.erase(name);
        expected.erase(name);
    }
    if (after != expected)
        check.report.violations.push_back("the host directory holds" + names(after) +
                                          " instead of" + names(expected));
}

// Console memory: what the console acknowledged and nothing else, in the order it was
// sent. Bytes it keeps changed unseen are the known limit, or a violation under --verify.
void check_console(checker &check, const run_facts &facts, const console_memory &before,
                   const console_dir &console) {
    const command_plan &plan = facts.plan;
    const console_memory after = read_memory(console);
    const bool succeeded = facts.run.status == 0;
    size_t crc_blind = facts.schedule.count(fault_kind::damage_keeps_crc);
    // Streamed verdicts (--fast) take a block before its CRC byte is read and repair a
    // damaged one with a command of its own: a run that fails before its repairs are done
    // may leave damaged blocks, up to the third, which fails it.
    const bool streamed =
        std::find(plan.args.begin(), plan.args.end(), "--fast") != plan.args.end();
    if (streamed && !succeeded) {
        const fault *every = nullptr;
        for (const fault &one : facts.schedule.faults)
            if (one.kind == fault_kind::damage_to_console && one.n == EVERY_BLOCK) every = &one;
        crc_blind +=
            every != nullptr ? FAILING_DAMAGE : facts.schedule.count(fault_kind::damage_to_console);
    }

    // The upload, -e's body or -w's image.
    bool body_whole = true;
    std::vector<std::pair<size_t, size_t>> touched;
    std::vector<size_t> changed;
    uint32_t base = 0;
    if (plan.upload) {
        base = plan.upload->address;
        const size_t offset = base & PHYSICAL;
        const delivery_outcome outcome =
            judge_delivery(before.ram, after.ram, offset, plan.upload->data, crc_blind);
        check.expect(outcome.wrong.empty(), "console RAM: " + outcome.wrong);
        body_whole = outcome.wrong.empty() && outcome.landed == outcome.blocks;
        check.expect(!succeeded || body_whole,
                     "the run succeeded with " + std::to_string(outcome.landed) + " of " +
                         std::to_string(outcome.blocks) + " blocks in console RAM");
        touched.emplace_back(offset, plan.upload->data.size());
        changed = outcome.changed;
    }
    const long outside = first_change_outside(before.ram, after.ram, touched);
    check.expect(outside < 0, "console RAM changed at offset " + std::to_string(outside) +
                                  ", outside what was sent");

    // -e's header, taken only after the whole body.
    bool header_changed = false;
    if (plan.exec_header) {
        size_t blind = crc_blind;
        const bool arrived = after.has_header && after.header.size() == EXEC_HEADER_SIZE;
        const delivery_outcome outcome =
            arrived ? judge_delivery(before.has_header ? before.header : bytes(EXEC_HEADER_SIZE),
                                     after.header, 0, *plan.exec_header, blind)
                    : delivery_outcome{};
        const bool taken = arrived && outcome.wrong.empty() && outcome.landed == 1;
        const bool kept = after.has_header == before.has_header && after.header == before.header;
        check.expect(taken || kept, "the exec header is neither the one sent nor the earlier one");
        check.expect(!taken || body_whole, "the exec header was taken before the whole body");
        check.expect(!succeeded || taken, "the run succeeded without the exec header taken");
        header_changed = taken && !outcome.changed.empty();
    } else {
        check.expect(after.has_header == before.has_header && after.header == before.header,
                     "the exec header changed without an execute");
    }

    // -w's flash: the image as console RAM holds it, whole pages, after the whole image.
    if (plan.flash && plan.flash->pages > 0 && after.has_flash) {
        const size_t from = plan.flash->address & PHYSICAL;
        const size_t size = size_t{plan.flash->pages} * FLASH_PAGE;
        bytes expected(FLASH_SIZE, 0xFF);
        std::copy_n(after.ram.begin() + static_cast<long>(from), size, expected.begin());
        check.expect(after.flash == expected, "the flash does not hold the image's pages");
        check.expect(body_whole, "the flash was written before the whole image arrived");
    } else {
        check.expect(!after.has_flash, "the flash was written without a flash command taken");
        check.expect(!succeeded || !plan.flash || plan.flash->pages == 0,
                     "the run succeeded without flashing");
    }

    // -r: the console restarts once a reset frame is taken, twice at most; an action
    // runs only after a reset that went through.
    const int restarts = count_lines_starting(console.read_text("events.log"), "restart");
    if (plan.reset) {
        check.expect(restarts <= 2, std::to_string(restarts) + " restarts for one reset");
        check.expect(!succeeded || restarts >= 1, "the run succeeded without a restart");
        check.expect(restarts >= 1 || after.ram == before.ram,
                     "the upload ran after a reset that did not go through");
    } else {
        check.expect(restarts == 0, "the console restarted without a reset");
    }

    // Bytes changed unseen: the 8-bit check's known limit, unless the run was to read
    // them back. A failed streamed run's damaged blocks are no miss of the CRC-8's.
    if (!changed.empty() && (succeeded || !streamed)) {
        const uint32_t first = base + static_cast<uint32_t>(changed.front());
        if (facts.verify) {
            check.expect(facts.run.status == 1,
                         "the run read back wrong bytes at " + hex32(first) + " and ended 0");
            // A read-back cut short by the link ends as a link failure instead.
            const bool link_failed = facts.run.out.find("\nUSB error.") != std::string::npos;
            check.expect(link_failed || mentions_any_mirror(facts.run.out, first),
                         "the run did not name the first differing address " + hex32(first));
        } else {
            check.report.known_limit = std::to_string(changed.size()) +
                                       " bytes in console RAM changed unseen by the CRC-8, "
                                       "the first at " +
                                       hex32(first);
        }
    }
    if (header_changed && check.report.known_limit.empty())
        check.report.known_limit = "the exec header changed unseen by the CRC-8";
}

} // namespace

seed_report run_command_session(const session_recipe &recipe, uint64_t seed, uint64_t stream) {
    seed_report report;
    report.session = recipe.name;
    report.seed = seed;
    random_source rng(seed * 0x100 + stream);
    scratch s;
    checker check{report};

    console_memory before;
    before.ram = rng.fill(RAM_SIZE);
    s.console.write("ram.bin", before.ram);
    before.has_header = rng.chance(50);
    if (before.has_header) {
        before.header = rng.fill(EXEC_HEADER_SIZE);
        s.console.write("exec_header.bin", before.header);
    }

    const session_files files{s.host, s.console};
    command_plan plan = recipe.plan(rng, files, before.ram);
    // Whole-block writes, the other way blocks go out, a quarter of the time, half of
    // those with streamed verdicts too (--fast), whose repairs must keep every promise
    // the stock handshake keeps. The link then counts silence by the 1 ms timer set, so a
    // console that falls silent would take the whole default timeout to fail: no silence
    // for those runs.
    const bool latency = rng.chance(25);
    if (latency) {
        if (rng.chance(50))
            plan.args.emplace_back("--fast");
        else
            plan.args.insert(plan.args.end(), {"--latency", "1"});
        plan.extent.latency_sets = plan.extent.opens;
    }
    if (recipe.verify) {
        plan.args.emplace_back("--verify");
        if (plan.upload) plan.extent.add_command(plan.upload->data.size(), false); // read back
    }
    const fault_schedule schedule = pick_command_faults(rng, plan.extent, true, !latency);
    report.scenario = schedule.scenario();
    report.faults = static_cast<int>(schedule.faults.size());
    report.args = plan.args;
    s.console.scenario(report.scenario, false);

    const snapshot host_before = take_snapshot(s.host);
    run_options options;
    options.timeout = RUN_BOUND;
    const run_result run = run_ferrule(plan.args, s.console, options);
    report.out = run.out;
    report.err = run.err;
    report.status = run.status;
    report.succeeded = run.status == 0;

    const run_facts facts{plan, schedule, recipe.verify, run};
    check_status(check, facts);
    check_host_files(check, facts, s.host, host_before);
    check_console(check, facts, before, s.console);
    return report;
}
