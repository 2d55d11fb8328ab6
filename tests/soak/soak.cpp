#include "soak/soak.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <lodepng.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "support/console_dir.h"
#include "support/ferrule_run.h"
#include "support/vram_image.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t BLOCK_SIZE = 2048;
constexpr uint32_t PIECE_SIZE = 128;
constexpr int DAMAGE_BUDGET = 3;
constexpr size_t RAM_SIZE = 2u << 20;
constexpr size_t VRAM_SIZE = 1u << 20;
constexpr size_t FLASH_SIZE = 512u << 10;
constexpr size_t EXEC_HEADER_SIZE = 60;
constexpr uint32_t VRAM_BASE = 0x80020000;
// Downloads read VRAM inside this window of RAM offsets, so RAM checks stay above it.
constexpr uint32_t RAM_ABOVE_VRAM = (VRAM_BASE - 0x80000000) + static_cast<uint32_t>(VRAM_SIZE);
// Every run ends well within this, even one that waits out a reset's settling second.
constexpr std::chrono::milliseconds RUN_BOUND{15000};
// A console session that a fault has stalled is ended by the user this long after it started.
constexpr std::chrono::milliseconds SESSION_PATIENCE{400};

using bytes = std::vector<uint8_t>;

// splitmix64: the same sequence for a seed on every platform and standard library.
class random_source {
  public:
    explicit random_source(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }
    // Inclusive at both ends.
    uint64_t between(uint64_t lo, uint64_t hi) { return lo + below(hi - lo + 1); }
    bool chance(unsigned percent) { return below(100) < percent; }
    bytes fill(size_t size) {
        bytes out(size);
        for (size_t i = 0; i < size; i += 8) {
            const uint64_t word = next();
            for (size_t j = 0; j < 8 && i + j < size; ++j)
                out[i + j] = static_cast<uint8_t>(word >> (8 * j));
        }
        return out;
    }
    // A transfer length, biased towards the block and piece edges where off-by-ones live.
    uint32_t length(uint32_t most) {
        static const uint32_t edges[] = {0, 1, 127, 128, 129, 2047, 2048, 2049, 4096, 4097};
        if (chance(40)) {
            const uint32_t edge = edges[below(std::size(edges))];
            if (edge <= most) return edge;
        }
        return static_cast<uint32_t>(between(0, most));
    }

  private:
    uint64_t state_;
};

std::string hex32(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// ------------------------------------------------------------------ the schedule

struct fault_schedule {
    bool adapter_absent = false;
    std::set<uint64_t> open_fails, close_fails, write_fails, read_fails, refused_frames;
    std::set<uint64_t> damage_to_host, damage_to_console;
    std::optional<uint64_t> silent_after;

    int count() const {
        return int(adapter_absent) +
               static_cast<int>(open_fails.size() + close_fails.size() + write_fails.size() +
                                read_fails.size() + refused_frames.size() + damage_to_host.size() +
                                damage_to_console.size()) +
               int(silent_after.has_value());
    }

    std::string text() const {
        std::string lines = "latency_ms 1\n";
        if (adapter_absent) lines += "adapter absent\n";
        const std::pair<const char *, const std::set<uint64_t> *> keyed[] = {
            {"open_fails", &open_fails},
            {"close_fails", &close_fails},
            {"write_fails", &write_fails},
            {"read_fails", &read_fails},
            {"refuse_frame", &refused_frames},
            {"damage_to_host", &damage_to_host},
            {"damage_to_console", &damage_to_console}};
        for (const auto &[key, set] : keyed)
            for (uint64_t n : *set)
                lines += std::string(key) + " " + std::to_string(n) + "\n";
        if (silent_after) lines += "silent_after " + std::to_string(*silent_after) + "\n";
        return lines;
    }
};

// How many calls and bytes a fault-free run makes, so that faults land inside it.
struct run_extent {
    uint64_t reads = 0, writes = 0, sent = 0, frames = 0, host_blocks = 0, console_blocks = 0,
             opens = 0, closes = 0;
};

// 1 to 3 damaged blocks close together, so that some commands see their third.
void add_damage_burst(random_source &rng, uint64_t blocks, std::set<uint64_t> &into) {
    const uint64_t first = rng.between(1, blocks + 1);
    const uint64_t count = rng.between(1, 3);
    for (uint64_t i = 0, at = first; i < count; ++i, at += rng.between(1, 2))
        into.insert(at);
}

fault_schedule pick_faults(random_source &rng, const run_extent &extent) {
    fault_schedule faults;
    static const unsigned how_many[] = {0, 0, 1, 1, 1, 1, 2, 2, 3, 4};
    const unsigned wanted = how_many[rng.below(std::size(how_many))];
    for (unsigned i = 0; i < wanted; ++i) {
        switch (rng.below(10)) {
        case 0:
        case 1:
            if (extent.host_blocks > 0)
                add_damage_burst(rng, extent.host_blocks, faults.damage_to_host);
            else if (extent.console_blocks > 0)
                add_damage_burst(rng, extent.console_blocks, faults.damage_to_console);
            break;
        case 2:
        case 3:
            if (extent.console_blocks > 0)
                add_damage_burst(rng, extent.console_blocks, faults.damage_to_console);
            else if (extent.host_blocks > 0)
                add_damage_burst(rng, extent.host_blocks, faults.damage_to_host);
            break;
        case 4:
            faults.refused_frames.insert(rng.between(1, std::max<uint64_t>(extent.frames, 1)));
            break;
        case 5:
            faults.silent_after = rng.below(extent.sent + 1);
            break;
        case 6:
            faults.read_fails.insert(rng.between(1, std::max<uint64_t>(extent.reads, 1)));
            break;
        case 7:
            faults.write_fails.insert(rng.between(1, std::max<uint64_t>(extent.writes, 1)));
            break;
        case 8:
            // A reopen after a reset, or the first open.
            faults.open_fails.insert(rng.between(1, std::max<uint64_t>(extent.opens, 1)));
            if (rng.chance(10)) faults.adapter_absent = true;
            break;
        default:
            faults.close_fails.insert(rng.between(1, std::max<uint64_t>(extent.closes, 1)));
            break;
        }
    }
    return faults;
}

// ------------------------------------------------------------------ the model

// The host and the virtual console as far as a run's outcome goes: the adapter calls
// and console bytes the scenario's faults count, what ferrule prints, and what the
// console keeps of each command.
class link_model {
  public:
    explicit link_model(const fault_schedule &faults) : faults_(faults) {}

    std::string out, err;
    run_extent extent;
    std::set<std::string> reached; // the scheduled faults the run got as far as
    int restarts = 0;

    using commit_fn = std::function<void(uint32_t offset, uint32_t size)>;
    using accept_fn = std::function<void()>;

    bool open() {
        ++extent.opens;
        const bool fails = faults_.adapter_absent || faults_.open_fails.count(extent.opens) != 0;
        if (faults_.open_fails.count(extent.opens) != 0)
            reached.insert("open " + std::to_string(extent.opens));
        if (faults_.adapter_absent) reached.insert("absent");
        if (!fails) {
            error_text_ = "all fine";
            return true;
        }
        error_text_ = "device not found";
        err += "Unable to open USB device: -3 (device not found)\n";
        return false;
    }

    bool close() {
        ++extent.closes;
        if (faults_.close_fails.count(extent.closes) == 0) return true;
        reached.insert("close " + std::to_string(extent.closes));
        err += "Unable to close USB device: -1 (" + error_text_ + ")\n";
        return false;
    }

    // One command frame and its data phase, as send_command runs them.
    bool command(uint8_t code, uint32_t count, bool to_console, const commit_fn &commit = {},
                 const accept_fn &accept = {}) {
        if (!write(10)) return false;
        ++extent.frames;
        const bool refused = faults_.refused_frames.count(extent.frames) != 0;
        if (refused) reached.insert("refuse " + std::to_string(extent.frames));
        if (!refused && code == 'R') unread_.clear(); // a restart drops what the console had queued
        if (!refused && accept) accept(); // the console acts on the frame before it answers
        // An answer the host failed to read stays queued, and is what its next read takes.
        unread_.push_back(refused ? 'B' : 'G');
        if (!read(1)) return false;
        const char answer = unread_.front();
        unread_.erase(0, 1);
        if (answer != 'G') return false;
        if (code == 'F') return true;
        int budget = DAMAGE_BUDGET;
        for (uint32_t position = 0; position < count;) {
            const uint32_t size = std::min(count - position, BLOCK_SIZE);
            out += std::to_string(count - position) + " bytes remaining...\r";
            bool damaged = false;
            if (to_console) {
                for (uint32_t moved = 0; moved < size; moved += PIECE_SIZE)
                    if (!write(std::min(size - moved, PIECE_SIZE))) return false;
                damaged = hit(faults_.damage_to_console, ++extent.console_blocks, "to_console");
                if (!read(1)) return false;
            } else {
                damaged = hit(faults_.damage_to_host, ++extent.host_blocks, "to_host");
                for (uint32_t moved = 0; moved < size; moved += PIECE_SIZE)
                    if (!read(std::min(size - moved, PIECE_SIZE))) return false;
                if (!read(1)) return false;
            }
            if (damaged) {
                out += "\nretry...\n";
                if (--budget == 0) return false;
                if (!write(1)) return false;
                continue;
            }
            if (!write(1)) return false;
            if (commit) commit(position, size);
            position += size;
        }
        return true;
    }

  private:
    bool hit(const std::set<uint64_t> &set, uint64_t n, const char *what) {
        if (set.count(n) == 0) return false;
        reached.insert(std::string(what) + " " + std::to_string(n));
        return true;
    }

    bool write(uint32_t) {
        ++extent.writes;
        if (faults_.write_fails.count(extent.writes) == 0) return true;
        reached.insert("write " + std::to_string(extent.writes));
        error_text_ = "usb bulk write failed";
        return false;
    }

    bool read(uint32_t size) {
        ++extent.reads;
        if (faults_.read_fails.count(extent.reads) != 0) {
            reached.insert("read " + std::to_string(extent.reads));
            error_text_ = "usb bulk read failed";
            return false;
        }
        uint64_t allowed = size;
        if (faults_.silent_after) {
            const uint64_t limit = *faults_.silent_after;
            allowed = std::min<uint64_t>(size, limit - std::min(extent.sent, limit));
            if (allowed < size) reached.insert("silent");
        }
        extent.sent += allowed;
        return allowed == size;
    }

    const fault_schedule &faults_;
    std::string error_text_ = "all fine";
    // Answer bytes the console has queued and the host has not read. Only answers can
    // be left over: a run ends at the first failure but for the reset, which is tried
    // again and moves no data.
    std::string unread_;
};

// main's order: open, flush, an optional reset (the adapter then closed and reopened),
// the action, close. Returns the exit status; `action_done` tells whether the action
// itself went through (a close failing after it still fails the run).
int model_process(link_model &m, bool reset, const std::function<bool()> &action,
                  bool &action_done) {
    action_done = false;
    if (!m.open()) return 1;
    auto finish = [&](int status) { return m.close() ? status : 1; };
    if (reset) {
        m.out += "Resetting the PS1...\n";
        auto restart = [&] { ++m.restarts; };
        if (!m.command('R', 0, false, {}, restart) && !m.command('R', 0, false, {}, restart)) {
            m.out += "\nUSB error.\n";
            return finish(1);
        }
        if (!m.close() || !m.open()) return 1;
        if (!action) return finish(0);
    }
    action_done = action();
    return finish(action_done ? 0 : 1);
}

// ------------------------------------------------------------------ checking

using snapshot = std::map<std::string, bytes>;

// Every file below `root` with its bytes, and every directory as "name/".
snapshot take_snapshot(const std::string &root) {
    snapshot files;
    std::error_code ignored;
    for (const auto &entry : fs::recursive_directory_iterator(root, ignored)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory())
            files[name + "/"] = {};
        else
            files[name] = read_file(entry.path().string());
    }
    return files;
}

std::string names(const snapshot &files) {
    std::string all;
    for (const auto &[name, content] : files)
        all += " " + name + "(" + std::to_string(content.size()) + ")";
    return all.empty() ? " (nothing)" : all;
}

struct checker {
    seed_report &report;
    void expect(bool ok, const std::string &what) {
        if (!ok) report.violations.push_back(what);
    }
    void same_files(const snapshot &actual, const snapshot &expected, const std::string &where) {
        if (actual == expected) return;
        report.violations.push_back(where + " holds" + names(actual) + " instead of" +
                                    names(expected));
    }
};

void check_run_ended(checker &check, const run_result &run) {
    check.expect(!run.timed_out,
                 "the run did not end within " + std::to_string(RUN_BOUND.count()) + " ms");
    check.expect(run.term_signal == 0 || run.timed_out,
                 "the run was killed by signal " + std::to_string(run.term_signal));
}

// Status and both outputs exactly as the model says.
void check_printed(checker &check, const run_result &run, const link_model &m, int status) {
    check.expect(run.status == status, "exit status " + std::to_string(run.status) + ", expected " +
                                           std::to_string(status));
    check.expect(run.out == banner() + m.out, "standard output differs from the expected one");
    check.expect(run.err == m.err, "standard error differs from the expected one");
}

bytes slice(const bytes &all, size_t offset, size_t size) {
    if (offset + size > all.size()) return {};
    return {all.begin() + static_cast<long>(offset),
            all.begin() + static_cast<long>(offset + size)};
}

// A RAM offset where `size` bytes fit, above the VRAM window when `readable`.
uint32_t pick_ram_offset(random_source &rng, uint32_t size, bool readable) {
    const uint32_t lowest = readable ? RAM_ABOVE_VRAM : 0x10000;
    return static_cast<uint32_t>(rng.between(lowest, RAM_SIZE - size));
}

// The address text for "-a", with or without "0x"; the segment varies (they mirror RAM).
std::string address_text(random_source &rng, uint32_t address) {
    char text[16];
    snprintf(text, sizeof text, rng.chance(50) ? "0x%08X" : "%X", address);
    return text;
}

uint32_t pick_segment(random_source &rng) {
    static const uint32_t segments[] = {0x80000000, 0x80000000, 0xA0000000, 0x00000000};
    return segments[rng.below(std::size(segments))];
}

// ------------------------------------------------------------------ command sessions

// One run of a non-console session: what it is given, what the model expects of it.
struct session {
    std::vector<std::string> args;
    bool reset = false;
    // The action as the model sees it, against the given model and console images.
    std::function<bool(link_model &)> action;
};

struct console_images {
    bytes ram, flash, exec_header;
    bool flash_written = false, header_written = false;
};

struct scratch {
    console_dir console;
    std::string host = make_temp_dir();
    ~scratch() { remove_tree(host); }
    std::string file(const std::string &name) const { return host + "/" + name; }
};

// Upload `data` to `address` in the model, committing what the console accepts into `ram`.
bool model_upload(link_model &m, uint8_t code, const bytes &data, size_t from, uint32_t size,
                  uint32_t address, bytes &ram) {
    return m.command(code, size, true, [&, from, address](uint32_t offset, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i) {
            const uint32_t at = (address + offset + i) & 0x1FFFFFFF;
            if (at < RAM_SIZE) ram[at] = data[from + offset + i];
        }
    });
}

seed_report run_command_session(session_kind kind, uint64_t seed) {
    seed_report report;
    report.kind = kind;
    report.seed = seed;
    random_source rng(seed * 0x100 + static_cast<uint64_t>(kind));
    scratch s;
    checker check{report};

    // The console's memory before the run, as its state files hold it.
    console_images before;
    before.ram = rng.fill(RAM_SIZE);
    before.flash.assign(FLASH_SIZE, 0xFF);
    const bool had_header = rng.chance(50);
    if (had_header) before.exec_header = rng.fill(EXEC_HEADER_SIZE);
    s.console.write("ram.bin", before.ram);
    if (had_header) s.console.write("exec_header.bin", before.exec_header);
    bytes vram;
    int rect[4] = {0, 0, 0, 0}; // x, y, w, h of a VRAM capture

    // Builds the session and the model's action for it. `images` is what the model
    // updates: the console's memory as the run should leave it.
    console_images images;
    std::string output_name; // the host file the run writes, if any
    bytes output_content;    // what it must hold when the action went through
    session plan;
    auto build = [&](random_source &r) {
        images = before;
        plan = session{};
        output_name.clear();
        output_content.clear();
        switch (kind) {
        case session_kind::reset:
        case session_kind::upload: {
            const bool with_upload = kind == session_kind::upload || r.chance(20);
            plan.reset = kind == session_kind::reset || r.chance(5);
            if (!with_upload) {
                plan.args = {"-r"};
                break;
            }
            const uint32_t size = r.length(12000);
            const bytes data = r.fill(size);
            write_file(s.file("in.bin"), data);
            const uint32_t offset = pick_ram_offset(r, size, false);
            const bool default_address = offset == 0x10000 || r.chance(10);
            const uint32_t address = default_address ? 0x80010000 : pick_segment(r) | offset;
            plan.args = {"-u", "-f", s.file("in.bin")};
            if (!default_address)
                plan.args.insert(plan.args.end(), {"-a", address_text(r, address)});
            if (plan.reset)
                plan.args.insert(r.chance(50) ? plan.args.begin() : plan.args.end(), "-r");
            plan.action = [&, data, size, address](link_model &m) {
                m.out +=
                    "Uploading " + std::to_string(size) + " bytes to " + hex32(address) + "...\n";
                if (model_upload(m, 'U', data, 0, size, address, images.ram)) return true;
                m.out += "\nUSB error.\n";
                return false;
            };
            break;
        }
        case session_kind::download: {
            // A download without -s is refused before anything runs (a command-line test).
            const uint32_t size = std::max<uint32_t>(r.length(12000), 1);
            const uint32_t offset = pick_ram_offset(r, size, true);
            const uint32_t address = pick_segment(r) | offset;
            if (r.chance(50)) write_file(s.file("out.bin"), r.fill(r.below(300)));
            output_name = "out.bin";
            output_content = slice(before.ram, offset, size);
            plan.args = {"-d", "-f", s.file("out.bin"), "-a", address_text(r, address), "-s",
                         std::to_string(size)};
            plan.action = [size, address](link_model &m) {
                m.out += "Downloading " + std::to_string(size) + " bytes from " + hex32(address) +
                         "...\n";
                if (m.command('D', size, false)) return true;
                m.out += "\nUSB error.\n";
                return false;
            };
            break;
        }
        case session_kind::execute: {
            const uint32_t body = r.length(10000);
            bytes exe = r.fill(2048 + body);
            const uint32_t load = 0x80000000 | pick_ram_offset(r, body, false);
            const std::string signature = "PS-X EXE";
            std::copy(signature.begin(), signature.end(), exe.begin());
            for (int i = 0; i < 4; ++i) {
                exe[24 + static_cast<size_t>(i)] = static_cast<uint8_t>(load >> (8 * i));
                exe[28 + static_cast<size_t>(i)] = static_cast<uint8_t>(body >> (8 * i));
            }
            write_file(s.file("demo.exe"), exe);
            plan.args = {"-e", "-f", s.file("demo.exe")};
            plan.action = [&, exe, body, load](link_model &m) {
                m.out += "Uploading " + std::to_string(body) + " bytes to " + hex32(load) + "...\n";
                bool ok = model_upload(m, 'U', exe, 2048, body, load, images.ram);
                if (ok) {
                    m.out += "\nExecuting...\n";
                    bytes staged(EXEC_HEADER_SIZE);
                    ok = m.command(
                        'E', EXEC_HEADER_SIZE, true, [&](uint32_t offset, uint32_t length) {
                            std::copy_n(exe.begin() + 16 + offset, length, staged.begin() + offset);
                        });
                    if (ok) {
                        images.exec_header = staged;
                        images.header_written = true;
                    }
                }
                if (ok) return true;
                m.out += "\nUSB error.\n";
                return false;
            };
            break;
        }
        case session_kind::flash: {
            const uint32_t size = r.length(6000);
            const bytes image = r.fill(size);
            write_file(s.file("cart.rom"), image);
            const uint32_t pages = (size + 127) / 128;
            const uint32_t offset = pick_ram_offset(r, pages * 128, false);
            const bool default_address = r.chance(30);
            const uint32_t address = default_address ? 0x80010000 : 0x80000000 | offset;
            plan.args = {"-w", "-f", s.file("cart.rom")};
            if (!default_address)
                plan.args.insert(plan.args.end(), {"-a", address_text(r, address)});
            plan.action = [&, image, size, address, pages](link_model &m) {
                m.out +=
                    "Uploading " + std::to_string(size) + " bytes to " + hex32(address) + "...\n";
                if (!model_upload(m, 'U', image, 0, size, address, images.ram)) {
                    m.out += "\nUSB error.\n";
                    return false;
                }
                m.out += "Flashing Action Replay...\n";
                const uint32_t from = address & 0x1FFFFFFF;
                // An empty image burns no page, so the flash file is not even written.
                auto burn = [&, from, pages] {
                    std::copy_n(images.ram.begin() + from, pages * 128, images.flash.begin());
                    images.flash_written = pages > 0;
                };
                if (m.command('F', pages, false, {}, burn)) return true;
                m.out += "\nUSB error.\n";
                return false;
            };
            break;
        }
        case session_kind::vram: {
            const int x = static_cast<int>(r.below(1024)), y = static_cast<int>(r.below(512));
            const int w = static_cast<int>(r.between(1, std::min(48, 1024 - x)));
            const int h = static_cast<int>(r.between(1, std::min(10, 512 - y)));
            rect[0] = x;
            rect[1] = y;
            rect[2] = w;
            rect[3] = h;
            if (r.chance(50)) write_file(s.file("shot.png"), r.fill(r.below(300)));
            output_name = "shot.png";
            plan.args = {
                "-v", std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h),
                "-f", s.file("shot.png")};
            if (r.chance(50))
                std::rotate(plan.args.begin(), plan.args.begin() + 5, plan.args.end());
            const std::string path = s.file("shot.png");
            plan.action = [x, y, w, h, path](link_model &m) {
                m.out += "Downloading VRAM from coordinate " + std::to_string(x) + "," +
                         std::to_string(y) + " of size " + std::to_string(w) + "," +
                         std::to_string(h) + "...\n";
                for (int line = 1; line <= h; ++line) {
                    m.out += "Downloading line " + std::to_string(line) + " of " +
                             std::to_string(h) + "...\n";
                    if (!m.command('D', 2 * static_cast<uint32_t>(w), false)) {
                        m.out += "\nUSB error.\n";
                        return false;
                    }
                }
                m.out += "Saving to PNG image: " + path + "\n";
                return true;
            };
            vram = r.fill(VRAM_SIZE);
            s.console.write("vram.bin", vram);
            break;
        }
        case session_kind::pcdrv:
            break;
        }
    };

    // The fault-free run first, for how far faults may reach; then the real schedule.
    const uint64_t plan_seed = rng.next();
    random_source first(plan_seed);
    build(first);
    const fault_schedule none;
    link_model dry(none);
    bool done = false;
    model_process(dry, plan.reset,
                  plan.action ? std::function<bool()>([&] { return plan.action(dry); }) : nullptr,
                  done);
    const fault_schedule faults = pick_faults(rng, dry.extent);
    report.scenario = faults.text();
    report.faults = faults.count();

    random_source again(plan_seed); // the same session, its files written afresh
    build(again);
    link_model m(faults);
    bool action_done = false;
    const int status = model_process(
        m, plan.reset,
        plan.action ? std::function<bool()>([&] { return plan.action(m); }) : nullptr, action_done);
    report.faults_reached = static_cast<int>(m.reached.size());

    snapshot host_expected = take_snapshot(s.host);
    if (!output_name.empty() && action_done) {
        if (kind == session_kind::download)
            host_expected[output_name] = output_content;
        else
            host_expected.erase(output_name); // checked by decoding below
    }
    s.console.scenario(report.scenario, false);
    report.args = plan.args;
    run_options options;
    options.timeout = RUN_BOUND;
    const run_result run = run_ferrule(plan.args, s.console, options);
    report.out = run.out;
    report.err = run.err;
    report.status = run.status;
    report.succeeded = run.status == 0;

    check_run_ended(check, run);
    check_printed(check, run, m, status);

    snapshot host_actual = take_snapshot(s.host);
    if (kind == session_kind::vram && action_done) {
        unsigned w = 0, h = 0;
        const auto rgb = decode_png(s.file("shot.png"), w, h);
        check.expect(w == static_cast<unsigned>(rect[2]) && h == static_cast<unsigned>(rect[3]) &&
                         rgb == expected_rgb(vram, rect[0], rect[1], rect[2], rect[3]),
                     "the PNG image does not hold the VRAM rectangle");
        host_actual.erase("shot.png");
    }
    check.same_files(host_actual, host_expected, "the host directory");

    check.expect(s.console.read("ram.bin") == images.ram,
                 "console RAM is not as the run should leave it");
    if (images.flash_written)
        check.expect(s.console.read("flash.bin") == images.flash,
                     "the flash image is not the one sent");
    else
        check.expect(!s.console.exists("flash.bin"),
                     "the flash was written although no flash command went through");
    if (images.header_written || had_header)
        check.expect(s.console.read("exec_header.bin") == images.exec_header,
                     "the console's exec header is not as the run should leave it");
    else
        check.expect(!s.console.exists("exec_header.bin"),
                     "an exec header appeared without an execute");
    if (kind == session_kind::reset) {
        const std::string events = s.console.read_text("events.log");
        int restarts = 0;
        for (size_t at = events.find("restart"); at != std::string::npos;
             at = events.find("restart", at + 1))
            ++restarts;
        check.expect(restarts == m.restarts, std::to_string(restarts) +
                                                 " console restarts, expected " +
                                                 std::to_string(m.restarts));
    }
    return report;
}

// ------------------------------------------------------------------ PCDRV sessions

// What a request's `data_pattern` sends: byte i is i * 7 + 3.
bytes pattern_bytes(uint32_t size) {
    bytes out(size);
    for (uint32_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(i * 7u + 3u);
    return out;
}

std::string hex8(uint32_t value) {
    char text[9];
    snprintf(text, sizeof text, "%08x", value);
    return text;
}

// One line of the console's request log.
struct logged_request {
    std::string code, answer, reply;
};

std::vector<logged_request> request_log(const console_dir &console) {
    std::vector<logged_request> log;
    std::istringstream lines(console.read_text("pcdrv.log"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string req, number, field;
        logged_request request;
        fields >> req >> number >> request.code;
        while (fields >> field) {
            const auto eq = field.find('=');
            if (field.substr(0, eq) == "answer") request.answer = field.substr(eq + 1);
            if (field.substr(0, eq) == "reply") request.reply = field.substr(eq + 1);
        }
        log.push_back(request);
    }
    return log;
}

// Whether `file` is what a run of write requests left: each reply (hex) says how much
// of its data went in; a request the console got no reply to, because its data phase
// broke off, may have left any whole number of its blocks, and a failed one none.
bool holds_writes(const bytes &file, bool exists,
                  const std::vector<std::pair<const bytes *, std::string>> &writes) {
    std::set<size_t> ends = {0}; // where the file may end after the requests so far
    std::vector<std::set<size_t>> choices;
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

// A program that creates a file and writes to it twice, then reads another back, with
// damaged blocks and bad frames along the way; the adapter may fail under it.
seed_report run_pcdrv_session(uint64_t seed) {
    seed_report report;
    report.kind = session_kind::pcdrv;
    report.seed = seed;
    random_source rng(seed * 0x100 + static_cast<uint64_t>(session_kind::pcdrv));
    scratch s;
    checker check{report};
    const std::string served = s.file("served");
    fs::create_directory(served);
    write_file(s.file("beside.bin"), rng.fill(100));
    const bytes input = rng.fill(rng.length(7000));
    write_file(served + "/in.bin", input);

    auto damage = [&](uint32_t length) {
        const uint32_t blocks = (length + BLOCK_SIZE - 1) / BLOCK_SIZE;
        return blocks > 0 && rng.chance(40)
                   ? " damage_block " + std::to_string(rng.between(1, blocks))
                   : std::string();
    };
    const uint32_t first = rng.length(9000), second = rng.length(9000);
    // At least one byte: the virtual console mishandles what an empty read request received.
    const uint32_t asked = std::max<uint32_t>(rng.length(9000), 1);
    // At most one of the create and the two writes goes out with a bad frame CRC.
    const int bad = rng.chance(25) ? static_cast<int>(rng.below(3)) : -1;
    auto bad_crc = [&](int which) {
        return bad == which ? std::string(" bad_crc") : std::string();
    };
    std::string program = "text \"start\\n\"\n";
    program += "request C 0 8" + damage(8) + bad_crc(0) + "\ndata \"out.bin\\0\"\n";
    program +=
        "request W 2 " + std::to_string(first) + damage(first) + bad_crc(1) + "\ndata_pattern\n";
    program +=
        "request W 2 " + std::to_string(second) + damage(second) + bad_crc(2) + "\ndata_pattern\n";
    program += "request c 2 0\n";
    program += "request O 0 7" + damage(7) + "\ndata \"in.bin\\0\"\n";
    program += "request R 2 " + std::to_string(asked) + damage(asked) + "\n";
    program += "request c 2 0\ntext \"done\\n\"\n";
    report.program = program;

    // Faults that break the session off, with counts spread over its likely length.
    fault_schedule faults;
    const uint64_t traffic = 200 + first + second + asked;
    static const unsigned how_many[] = {0, 0, 0, 1, 1, 1, 2};
    const unsigned wanted = how_many[rng.below(std::size(how_many))];
    for (unsigned i = 0; i < wanted; ++i) {
        switch (rng.below(5)) {
        case 0:
            faults.read_fails.insert(rng.between(1, 150));
            break;
        case 1:
            faults.write_fails.insert(rng.between(1, 120));
            break;
        case 2:
            faults.silent_after = rng.below(traffic);
            break;
        case 3:
            faults.close_fails.insert(1);
            break;
        default:
            faults.open_fails.insert(1);
            break;
        }
    }
    const bool breaking = !faults.read_fails.empty() || !faults.write_fails.empty() ||
                          faults.silent_after.has_value() || !faults.open_fails.empty();
    report.scenario = "program program.txt\nprogram_starts open\n" + faults.text();
    report.faults = faults.count() + (bad >= 0 ? 1 : 0);
    for (size_t at = program.find("damage_block"); at != std::string::npos;
         at = program.find("damage_block", at + 1))
        ++report.faults;
    report.faults_reached = -1;
    s.console.scenario(report.scenario, false);
    s.console.write("program.txt", bytes(program.begin(), program.end()));

    const snapshot outside_before = [&] {
        snapshot all = take_snapshot(s.host);
        for (auto it = all.begin(); it != all.end();)
            it = it->first.rfind("served/", 0) == 0 ? all.erase(it) : std::next(it);
        return all;
    }();

    report.args = {"-c", "-p", served};
    run_options options;
    options.timeout = RUN_BOUND;
    options.stop_when_output_has = "done\n";
    // Without a fault that stalls it, the session must reach its end by itself.
    if (breaking) options.stop_after = SESSION_PATIENCE;
    const run_result run = run_ferrule(report.args, s.console, options);
    report.out = run.out;
    report.err = run.err;
    report.status = run.status;
    const bool complete = run.out.find("done\n") != std::string::npos;
    report.succeeded = complete;

    check_run_ended(check, run);
    const bool opened = faults.open_fails.empty();
    if (!opened) {
        check.expect(run.status == 1,
                     "exit status " + std::to_string(run.status) + " after a failed open");
        check.expect(run.out == banner(), "standard output differs after a failed open");
        check.expect(run.err == "Unable to open USB device: -3 (device not found)\n",
                     "standard error differs after a failed open");
    } else {
        // A read or write that fails outright ends the session, as a lost adapter would.
        const bool lost = run.err.rfind("Lost the USB device: -1 (usb bulk ", 0) == 0;
        const bool can_fail = !faults.read_fails.empty() || !faults.write_fails.empty();
        check.expect(lost ? can_fail && run.status == 1 : run.status == 128 + 15,
                     "exit status " + std::to_string(run.status) + ", expected " +
                         (lost ? "1 after the lost adapter" : "143"));
        const std::string after_loss = lost ? run.err.substr(run.err.find('\n') + 1) : run.err;
        const bool close_message = after_loss.rfind("Unable to close USB device: -1 (", 0) == 0 &&
                                   after_loss.find('\n') == after_loss.size() - 1;
        check.expect(faults.close_fails.empty() ? after_loss.empty() : close_message,
                     "standard error differs from the expected one");
        check.expect(breaking || complete,
                     "the session did not reach its end without a fault to stop it");
    }

    // Nothing outside the served directory changes.
    snapshot outside_after = take_snapshot(s.host);
    snapshot served_after;
    for (auto it = outside_after.begin(); it != outside_after.end();) {
        if (it->first.rfind("served/", 0) == 0) {
            if (it->first != "served/") served_after[it->first.substr(7)] = it->second;
            it = outside_after.erase(it);
        } else {
            ++it;
        }
    }
    check.same_files(outside_after, outside_before, "outside the served directory, the host");

    // In it: the file read back as it was, and the written one holds exactly what the
    // console was told went in.
    check.expect(served_after.count("in.bin") != 0 && served_after["in.bin"] == input,
                 "the file the console read was changed");
    for (const auto &[name, content] : served_after)
        check.expect(name == "in.bin" || name == "out.bin",
                     "the served directory holds " + name + " (" + std::to_string(content.size()) +
                         " bytes)");
    const std::vector<logged_request> log = request_log(s.console);
    static const char codes[] = {'C', 'W', 'W', 'c', 'O', 'R', 'c'};
    for (size_t i = 0; i < log.size(); ++i)
        check.expect(i < std::size(codes) && log[i].code == std::string(1, codes[i]),
                     "request " + std::to_string(i + 1) + " logged as " + log[i].code);
    auto reply_of = [&](size_t i) {
        return i < log.size() ? log[i].reply : std::string("missing");
    };
    const bytes first_data = pattern_bytes(first), second_data = pattern_bytes(second);
    const bool out_exists = served_after.count("out.bin") != 0;
    check.expect(holds_writes(out_exists ? served_after["out.bin"] : bytes{}, out_exists,
                              {{&first_data, reply_of(1)}, {&second_data, reply_of(2)}}),
                 "out.bin (" + std::to_string(out_exists ? served_after["out.bin"].size() : 0) +
                     " bytes) does not hold what the replies told the console");
    const uint32_t moved = std::min<uint32_t>(asked, static_cast<uint32_t>(input.size()));
    if (reply_of(5) != "none" && reply_of(5) != "missing") {
        bytes read_back = slice(input, 0, moved);
        read_back.resize(asked, 0);
        check.expect(reply_of(5) == hex8(moved) && s.console.read("pcdrv.6.bin") == read_back,
                     "the console was told it read what it did not receive");
    }
    if (!opened) check.expect(!out_exists, "a file was created without an adapter");
    if (!complete || breaking) return report;

    // Nothing stopped the session: every reply and byte exactly.
    const bool created = bad != 0;
    check.expect(run.out == banner() + "start\ndone\n",
                 "standard output differs from the expected one");
    check.expect(created == out_exists, "out.bin exists when it should not or the reverse");
    const std::string failed = "ffffffff";
    auto write_reply = [&](int which, uint32_t size) {
        return bad == which ? "none" : created ? hex8(size) : failed;
    };
    const std::vector<std::string> expected = {created ? hex8(2) : "none",
                                               write_reply(1, first),
                                               write_reply(2, second),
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

} // namespace

const std::vector<session_kind> &all_session_kinds() {
    static const std::vector<session_kind> kinds = {
        session_kind::reset, session_kind::upload, session_kind::download, session_kind::execute,
        session_kind::flash, session_kind::vram,   session_kind::pcdrv};
    return kinds;
}

const char *kind_name(session_kind kind) {
    switch (kind) {
    case session_kind::reset:
        return "reset";
    case session_kind::upload:
        return "upload";
    case session_kind::download:
        return "download";
    case session_kind::execute:
        return "execute";
    case session_kind::flash:
        return "flash";
    case session_kind::vram:
        return "vram";
    case session_kind::pcdrv:
        return "pcdrv";
    }
    return "?";
}

bool kind_from_name(const std::string &name, session_kind &kind) {
    for (session_kind k : all_session_kinds())
        if (name == kind_name(k)) {
            kind = k;
            return true;
        }
    return false;
}

seed_report soak_seed(session_kind kind, uint64_t seed) {
    return kind == session_kind::pcdrv ? run_pcdrv_session(seed) : run_command_session(kind, seed);
}

void soak_tally::add(const seed_report &report) {
    ++runs;
    faults += static_cast<uint64_t>(report.faults);
    if (report.faults_reached > 0) faults_reached += static_cast<uint64_t>(report.faults_reached);
    if (report.succeeded)
        ++successes;
    else
        ++failures;
    violations += report.violations.size();
}

std::string format_tally(const soak_tally &tally) {
    return "runs " + std::to_string(tally.runs) + ", faults injected " +
           std::to_string(tally.faults) + " (reached by command runs " +
           std::to_string(tally.faults_reached) + "), successes " +
           std::to_string(tally.successes) + ", failures " + std::to_string(tally.failures) +
           ", violations " + std::to_string(tally.violations);
}

namespace {

// Control and non-ASCII bytes as \xHH, so that a report prints whole.
std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string describe(const seed_report &report) {
    std::string text =
        std::string(kind_name(report.kind)) + " seed " + std::to_string(report.seed) + ":";
    for (const auto &arg : report.args)
        text += " " + arg;
    text += "\n  scenario: ";
    for (char c : report.scenario)
        text += c == '\n' ? std::string("; ") : std::string(1, c);
    if (!report.program.empty()) text += "\n  program:\n" + report.program;
    text += "\n  status " + std::to_string(report.status) + "\n  stdout: " + escaped(report.out) +
            "\n  stderr: " + escaped(report.err);
    for (const auto &violation : report.violations)
        text += "\n  VIOLATION: " + violation;
    return text + "\n";
}
