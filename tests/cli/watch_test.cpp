// --watch: the -f file run again, after a reset, each time a rebuild of it has finished.
// Each rebuild moves the program's load address, so that the console's event log and
// RAM show which body ran, and how often. The tests act on what the run has printed
// or the console has logged, never on time alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "cli/both_transports.h"
#include "cli/pcdrv_session.h"

namespace {

// Short, so that the tests do not wait long for a file written in place to rest.
constexpr int SETTLE_MS = 50;
// Generous: only a hung run reaches it.
constexpr std::chrono::milliseconds WATCH_DEADLINE{90000};
constexpr int SIGINT_STATUS = 130;

struct program {
    uint32_t load;
    std::vector<uint8_t> bytes;
};

program make_program(uint32_t load, size_t body, unsigned seed) {
    return {load, make_psexe(load, body, static_cast<uint32_t>(body), seed)};
}

size_t count_of(const std::string &text, const std::string &what) {
    size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The console's uploads, starts and resets, in order.
std::vector<std::string> runs_logged(const console_dir &console) {
    std::vector<std::string> lines;
    std::istringstream log(console.exists("events.log") ? console.read_text("events.log") : "");
    for (std::string line; std::getline(log, line);)
        if (line.starts_with("frame U") || line.starts_with("exec") || line == "restart")
            lines.push_back(line);
    return lines;
}

bool started(const console_dir &console, uint32_t load) {
    char exec[32];
    snprintf(exec, sizeof exec, "exec %08x", load);
    return console.exists("events.log") && count_of(console.read_text("events.log"), exec) > 0;
}

// What a build that writes elsewhere and renames does.
void replace_by_rename(const std::string &path, const std::vector<uint8_t> &bytes) {
    write_file(path + ".tmp", bytes);
    std::filesystem::rename(path + ".tmp", path);
}

// What a build that writes its output in place does, with a pause longer than the
// settle time between the pieces, the file held open throughout.
void write_in_place_in_pieces(const std::string &path, const std::vector<uint8_t> &bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    const size_t half = bytes.size() / 2;
    ASSERT_EQ(write(fd, bytes.data(), half), static_cast<ssize_t>(half));
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * SETTLE_MS));
    ASSERT_EQ(write(fd, bytes.data() + half, bytes.size() - half),
              static_cast<ssize_t>(bytes.size() - half));
    close(fd);
}

std::string rebuilt_line(const std::string &path) {
    return "Rebuilt: running '" + path + "' again\n";
}

std::string watching_line(const std::string &path) {
    return "Watching '" + path + "' for rebuilds until Ctrl+C\n";
}

std::string frame_u(const program &p) {
    char line[64];
    snprintf(line, sizeof line, "frame U %08x %08zx G", p.load, p.bytes.size() - 2048);
    return line;
}

std::string exec_of(const program &p) {
    char line[32];
    snprintf(line, sizeof line, "exec %08x", p.load);
    return line;
}

std::vector<uint8_t> body_in_ram(const console_dir &console, const program &p) {
    return slice(console.read("ram.bin"), ram_offset(p.load), p.bytes.size() - 2048);
}

// Runs `args` with --watch and the short settle time, taking `steps` in turn: each is
// taken once its condition holds on the output so far, and the run is stopped with
// SIGINT once the last one has been taken and `done` holds.
struct step {
    std::function<bool(const std::string &out)> when;
    std::function<void()> then;
};

// `options` says where and through what it runs; the rest is set here.
run_result watch_run(const std::vector<std::string> &args, const console_dir &console,
                     std::vector<step> steps, std::function<bool(const std::string &)> done,
                     run_options options = {}) {
    options.timeout = WATCH_DEADLINE;
    options.stop_signal = SIGINT;
    size_t next = 0;
    options.stop_when = [&](const std::string &out) {
        while (next < steps.size() && steps[next].when(out))
            steps[next++].then();
        return next == steps.size() && done(out);
    };
    std::vector<std::string> line = args;
    line.insert(line.end(), {"--watch", "--settle", std::to_string(SETTLE_MS)});
    return run_ferrule(line, console, options);
}

class WatchThrough : public through_transports {};
RUN_THROUGH_BOTH_TRANSPORTS(WatchThrough);

TEST_P(WatchThrough, EachRebuildRunsOnceWithItsNewBody) {
    console_dir console;
    console.scenario("latency_ms 1\n");
    host_dir host;
    const std::string path = host.file("game.exe");
    const program first = make_program(0x80010000, 512, 1);
    const program renamed = make_program(0x80040000, 1024, 2);
    const program in_place = make_program(0x80080000, 3000, 3);
    write_file(path, first.bytes);
    run_options options;
    options.through_usb = GetParam().usb;

    const auto run = watch_run(
        {"-e", "-f", path}, console,
        {{[&](const std::string &out) { return out.find(watching_line(path)) != out.npos; },
          [&] { replace_by_rename(path, renamed.bytes); }},
         {[&](const std::string &) { return started(console, renamed.load); },
          [&] { write_in_place_in_pieces(path, in_place.bytes); }}},
        [&](const std::string &) { return started(console, in_place.load); }, options);

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, SIGINT_STATUS) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(count_of(run.out, rebuilt_line(path)), 2u) << run.out;
    EXPECT_EQ(count_of(run.out, "Resetting the PS1...\n"), 2u) << run.out;
    EXPECT_EQ(count_of(run.out, "File '"), 0u) << run.out; // never looked at half-written
    EXPECT_EQ(runs_logged(console),
              (std::vector<std::string>{frame_u(first), exec_of(first), "restart", frame_u(renamed),
                                        exec_of(renamed), "restart", frame_u(in_place),
                                        exec_of(in_place)}));
    EXPECT_EQ(body_in_ram(console, first), slice(first.bytes, 2048, 512));
    EXPECT_EQ(body_in_ram(console, renamed), slice(renamed.bytes, 2048, 1024));
    EXPECT_EQ(body_in_ram(console, in_place), slice(in_place.bytes, 2048, 3000));
}

// A rebuild that does not load is said once and the console left alone; the next
// good one runs.
TEST(Watch, ABrokenRebuildIsReportedAndTheWatchGoesOn) {
    console_dir console;
    console.scenario("latency_ms 1\n");
    host_dir host;
    const std::string path = host.file("game.exe");
    const program first = make_program(0x80010000, 512, 1);
    auto broken = make_program(0x80040000, 1024, 2).bytes;
    broken.resize(2048 + 100);
    const program fixed = make_program(0x80060000, 256, 3);
    write_file(path, first.bytes);
    const std::string why = "File '" + path +
                            "' is cut short: its header gives a body of 1024 bytes, the file "
                            "holds 100 after the header\n";

    const auto run = watch_run(
        {"-e", "-f", path}, console,
        {{[&](const std::string &out) { return out.find(watching_line(path)) != out.npos; },
          [&] { replace_by_rename(path, broken); }},
         {[&](const std::string &out) { return out.find(why) != out.npos; },
          [&] { replace_by_rename(path, fixed.bytes); }}},
        [&](const std::string &) { return started(console, fixed.load); });

    EXPECT_EQ(run.status, SIGINT_STATUS) << run.out << run.err;
    EXPECT_EQ(count_of(run.out, why), 1u) << run.out;
    EXPECT_EQ(count_of(run.out, rebuilt_line(path)), 1u) << run.out;
    // The broken rebuild is announced by its reason alone, and no reset follows it.
    EXPECT_LT(run.out.find(why), run.out.find(rebuilt_line(path)));
    EXPECT_EQ(runs_logged(console),
              (std::vector<std::string>{frame_u(first), exec_of(first), "restart", frame_u(fixed),
                                        exec_of(fixed)}));
}

TEST(Watch, AFileDeletedAndCreatedAgainRuns) {
    console_dir console;
    console.scenario("latency_ms 1\n");
    host_dir host;
    const std::string path = host.file("game.exe");
    const program first = make_program(0x80010000, 512, 1);
    const program again = make_program(0x80040000, 700, 2);
    write_file(path, first.bytes);

    const auto run = watch_run(
        {"-e", "-f", path}, console,
        {{[&](const std::string &out) { return out.find(watching_line(path)) != out.npos; },
          [&] {
              std::filesystem::remove(path);
              write_file(path, again.bytes);
          }}},
        [&](const std::string &) { return started(console, again.load); });

    EXPECT_EQ(run.status, SIGINT_STATUS) << run.out << run.err;
    EXPECT_EQ(count_of(run.out, rebuilt_line(path)), 1u) << run.out;
    EXPECT_EQ(count_of(run.out, "File '"), 0u) << run.out; // never taken half-written
    EXPECT_EQ(runs_logged(console),
              (std::vector<std::string>{frame_u(first), exec_of(first), "restart", frame_u(again),
                                        exec_of(again)}));
    EXPECT_EQ(body_in_ram(console, again), slice(again.bytes, 2048, 700));
}

// A process whose working directory is `directory` until it goes, as a shell left in a
// build directory keeps that directory alive after "make clean" removes it.
struct process_inside {
    pid_t pid = -1;
    int go = -1; // closed to let it end
    explicit process_inside(const std::string &directory) {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(hold[1]);
            char byte = chdir(directory.c_str()) == 0 ? 'y' : 'n';
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            while (read(hold[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        go = hold[1];
        char byte = 0;
        inside = read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
    }
    ~process_inside() {
        if (go >= 0) close(go);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
    bool inside = false;
};

// "make clean" removes the build directory and the build makes it again: the watch
// says so, waits for it, and runs the file that appears in it; also when the directory
// is kept alive by a process inside it, and when its parent went too.
TEST(Watch, ADirectoryRemovedAndMadeAgainIsWaitedFor) {
    const struct {
        const char *what;
        const char *directory; // below the host directory; its first part is removed
        bool process_inside;
        bool ferrule_inside; // ferrule works in it, the file named from there
    } cases[] = {
        {"removed", "build", false, false},
        {"removed with a process inside it", "build", true, false},
        {"removed with ferrule inside it", "build", false, true},
        {"removed with its parent", "build/bin", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        console_dir console;
        console.scenario("latency_ms 1\n");
        host_dir host;
        const std::string directory = host.file(c.directory);
        std::filesystem::create_directories(directory);
        const std::string path = directory + "/game.exe";
        const std::string named = c.ferrule_inside ? "game.exe" : path;
        const std::string named_directory = c.ferrule_inside ? "." : directory;
        const program first = make_program(0x80010000, 512, 1);
        const program again = make_program(0x80040000, 700, 2);
        write_file(path, first.bytes);
        std::unique_ptr<process_inside> holder;
        const std::string gone =
            "Directory '" + named_directory + "' went away: waiting for it to come back\n";
        const std::string back =
            "Directory '" + named_directory + "' is back: watching for rebuilds\n";

        run_options options;
        if (c.ferrule_inside) options.working_directory = directory;
        const auto run = watch_run(
            {"-e", "-f", named}, console,
            {{[&](const std::string &out) { return out.find(watching_line(named)) != out.npos; },
              [&] {
                  if (c.process_inside) {
                      holder = std::make_unique<process_inside>(directory);
                      ASSERT_TRUE(holder->inside);
                  }
                  std::filesystem::remove_all(host.file("build"));
              }},
             {[&](const std::string &out) { return out.find(gone) != out.npos; },
              [&] {
                  std::filesystem::create_directories(directory);
                  replace_by_rename(path, again.bytes);
              }}},
            [&](const std::string &) { return started(console, again.load); }, options);
        holder.reset();

        EXPECT_EQ(run.status, SIGINT_STATUS) << run.out << run.err;
        EXPECT_EQ(count_of(run.out, gone), 1u) << run.out;
        EXPECT_EQ(count_of(run.out, back), 1u) << run.out;
        EXPECT_LT(run.out.find(gone), run.out.find(back)) << run.out;
        EXPECT_LT(run.out.find(back), run.out.find(rebuilt_line(named))) << run.out;
        EXPECT_EQ(count_of(run.out, rebuilt_line(named)), 1u) << run.out;
        EXPECT_EQ(runs_logged(console),
                  (std::vector<std::string>{frame_u(first), exec_of(first), "restart",
                                            frame_u(again), exec_of(again)}));
        EXPECT_EQ(body_in_ram(console, again), slice(again.bytes, 2048, 700));
    }
}

// With -c the session goes on between runs: the program's text each time it starts, and
// its files, those it left open closed at the reset, so that its handle is free again.
TEST(Watch, AttachedThroughoutWithTheOldProgramsFilesClosed) {
    console_dir console;
    host_dir host;
    const std::string path = host.file("game.exe");
    const program first = make_program(0x80010000, 512, 1);
    const program again = make_program(0x80040000, 700, 2);
    write_file(path, first.bytes);
    console.scenario("latency_ms 1\nprogram program.txt\nprogram_starts exec\n");
    const std::string script = "text \"started\\n\"\n" + name_request('C', 0, "log.txt") +
                               "request W 2 5\ndata \"hello\"\ntext \"left open\\n\"\n";
    console.write("program.txt", std::vector<uint8_t>(script.begin(), script.end()));

    const auto run =
        watch_run({"-e", "-f", path, "-c", "-p", host.path}, console,
                  {{[&](const std::string &out) { return count_of(out, "left open\n") == 1; },
                    [&] { replace_by_rename(path, again.bytes); }}},
                  [&](const std::string &out) { return count_of(out, "left open\n") == 2; });

    EXPECT_EQ(run.status, SIGINT_STATUS) << run.out << run.err;
    EXPECT_EQ(count_of(run.out, "started\n"), 2u) << run.out;
    EXPECT_EQ(count_of(run.out, rebuilt_line(path)), 1u) << run.out;
    EXPECT_LT(run.out.find(rebuilt_line(path)), run.out.rfind("started\n"));
    EXPECT_EQ(replies(console),
              (std::vector<std::string>{"00000002", "00000005", "00000002", "00000005"}));
    EXPECT_EQ(file_text(host.file("log.txt")), "hello");
}

// With -c a first file that does not load still starts the watch: the session waits
// for a rebuild that does.
TEST(Watch, WithASessionAFirstFileThatDoesNotLoadWaitsForARebuild) {
    console_dir console;
    console.scenario("latency_ms 1\n");
    host_dir host;
    const std::string path = host.file("game.exe");
    write_file(path, {'n', 'o', 't'});
    const program fixed = make_program(0x80040000, 256, 2);

    const auto run = watch_run(
        {"-e", "-f", path, "-c"}, console,
        {{[&](const std::string &out) { return out.find(watching_line(path)) != out.npos; },
          [&] { replace_by_rename(path, fixed.bytes); }}},
        [&](const std::string &) { return started(console, fixed.load); });

    EXPECT_EQ(run.status, SIGINT_STATUS) << run.out << run.err;
    EXPECT_EQ(count_of(run.out, "File '" + path + "' is too short for a PS-EXE"), 1u) << run.out;
    EXPECT_EQ(count_of(run.out, rebuilt_line(path)), 1u) << run.out;
    EXPECT_EQ(runs_logged(console),
              (std::vector<std::string>{"restart", frame_u(fixed), exec_of(fixed)}));
}

// What ends a run ends a watch too: a session's --until or --fail-on line is no rebuild,
// and --max-time ends the wait between runs. The file is never rebuilt here, so each
// run must end by itself, after one run of the program.
TEST(Watch, EndsByTheSessionsPatternsAndTheDeadline) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"-c", "--until", "^PASS$"}, 0, "PASS\n"},
        {{"-c", "--fail-on", "^PASS$"}, 1, "PASS\n"},
        {{"--max-time", "1"}, 124, "Stopped: still going after --max-time 1 s\n"},
        {{"-c", "--max-time", "1"}, 124, "Stopped: still going after --max-time 1 s\n"},
    };
    for (const auto &c : cases) {
        console_dir console;
        console.scenario("latency_ms 1\nprogram program.txt\nprogram_starts exec\n");
        const std::string script = "text \"PASS\\n\"\n";
        console.write("program.txt", std::vector<uint8_t>(script.begin(), script.end()));
        host_dir host;
        const std::string path = host.file("game.exe");
        const program only = make_program(0x80010000, 256, 1);
        write_file(path, only.bytes);
        std::vector<std::string> line = {"-e", "-f", path};
        line.insert(line.end(), c.args.begin(), c.args.end());
        const auto run = watch_run(line, console, {}, [](const std::string &) { return false; });

        EXPECT_EQ(run.status, c.status) << joined(line) << run.out << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << joined(line) << run.out;
        EXPECT_EQ(run.out.find("Rebuilt:"), std::string::npos) << joined(line) << run.out;
        EXPECT_EQ(runs_logged(console), (std::vector<std::string>{frame_u(only), exec_of(only)}))
            << joined(line);
    }
}

// --settle alone tunes nothing: the run goes on, with a warning, as for an idle --verify.
TEST(Watch, SettleWithoutWatchIsIgnoredWithAWarning) {
    console_dir console;
    const auto run = run_ferrule({"-r", "--settle", "100"}, console);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "ferrule: --settle ignored: it goes with --watch\n");
    EXPECT_TRUE(console.exists("events.log"));
}

TEST(Watch, RefusedWithoutAFileItCanWatchAndRun) {
    host_dir host;
    const std::string exe = host.file("game.exe");
    write_file(exe, make_program(0x80010000, 16, 1).bytes);
    const struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{"-e", "--watch"}, "Option --watch needs -f: it watches the file that -e, -u or -w runs"},
        // Not even with -c: the session is not the run the line asked for.
        {{"-c", "-e", "--watch"},
         "Option --watch needs -f: it watches the file that -e, -u or -w runs"},
        {{"-d", "-s", "16", "-f", exe, "--watch"},
         "Option --watch needs -e, -u or -w: it runs the -f file again when it is rebuilt"},
        {{"-v", "0", "0", "4", "4", "-f", exe, "--watch"},
         "Option --watch needs -e, -u or -w: it runs the -f file again when it is rebuilt"},
        {{"-r", "-f", exe, "--watch"},
         "Option --watch needs -e, -u or -w: it runs the -f file again when it is rebuilt"},
        {{"-u", "-f", "-", "--watch"}, "Option --watch cannot watch standard input (-f -)"},
        {{"-e", "-f", exe, "--exe", host.file("out.exe"), "--watch"},
         "Option --exe leaves the console alone: it does not go with --watch"},
    };
    for (const auto &c : cases) {
        console_dir console;
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.status, 2) << joined(c.args);
        EXPECT_NE(run.out.find(c.why + "\n"), std::string::npos) << joined(c.args) << run.out;
        EXPECT_FALSE(console.exists("events.log")) << joined(c.args);
    }
}

} // namespace
