// Progress on a terminal: one line per operation (a VRAM capture's lines together) that
// also says how far it has got, how fast it goes and how long is left, cut to the
// terminal's width and ended with a line break however the operation ends. Into a pipe
// the plain lines stay byte for byte as they were.
#include <gtest/gtest.h>

#include <csignal>
#include <string_view>

#include "cli/both_transports.h"

namespace {

// Each progress line drawn: what was written before each carriage return, blanks
// included, that is not all blank.
std::vector<std::string> progress_draws(const std::string &out) {
    std::vector<std::string> draws;
    std::string text;
    for (const char c : out) {
        if (c == '\r' && text.find_first_not_of(' ') != std::string::npos) draws.push_back(text);
        if (c == '\r' || c == '\n')
            text.clear();
        else
            text += c;
    }
    return draws;
}

// What the terminal shows once the run is over, row by row, trailing blanks dropped: a
// carriage return goes back to the row's start, a line break to the next row, and a
// character that would go past `columns` (0: no limit) first wraps onto the next row.
// The last row is where the cursor was left.
std::vector<std::string> screen(const std::string &out, size_t columns = 0) {
    std::vector<std::string> rows(1);
    size_t column = 0;
    for (const char c : out) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.emplace_back();
            column = 0;
        } else {
            if (columns != 0 && column == columns) {
                rows.emplace_back();
                column = 0;
            }
            std::string &row = rows.back();
            if (row.size() <= column) row.resize(column + 1, ' ');
            row[column++] = c;
        }
    }
    for (auto &row : rows)
        row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}

struct progress_seen {
    std::string purpose;
    uint32_t remaining;
};

// Takes one or more digits from the front of `text`.
bool take_digits(std::string_view &text, std::string *taken = nullptr) {
    size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9')
        ++n;
    if (n == 0) return false;
    if (taken != nullptr) *taken = text.substr(0, n);
    text.remove_prefix(n);
    return true;
}

bool take(std::string_view &text, std::string_view word) {
    if (text.substr(0, word.size()) != word) return false;
    text.remove_prefix(word.size());
    return true;
}

// "12.34 KiB/s  0:05 left", "900 B/s  1:02:03 left" and the like.
bool rate_and_time(std::string_view text) {
    if (!take_digits(text)) return false;
    if (take(text, ".")) {
        std::string decimals;
        if (!take_digits(text, &decimals) || decimals.size() > 2) return false;
    }
    if (!take(text, " B/s  ") && !take(text, " KiB/s  ") && !take(text, " MiB/s  ")) return false;
    std::string field;
    if (!take_digits(text) || !take(text, ":") || !take_digits(text, &field) || field.size() != 2)
        return false;
    if (take(text, ":") && (!take_digits(text, &field) || field.size() != 2)) return false;
    return text == " left";
}

// Checks one terminal progress line of an operation of `total` bytes and reads it:
// "[Verifying: ]N bytes remaining... P%  RATE  TIME left", padded with spaces. The
// time-dependent figures are checked for their form only; the percentage is exact.
testing::AssertionResult read_progress(const std::string &line, uint32_t total,
                                       progress_seen &seen) {
    std::string_view text(line);
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    seen.purpose = take(text, "Verifying: ") ? "Verifying: " : "";
    std::string remaining, percent;
    if (!take_digits(text, &remaining) || !take(text, " bytes remaining... ")) {
        return testing::AssertionFailure() << "'" << line << "'";
    }
    while (take(text, " ")) {
    }
    if (!take_digits(text, &percent) || !take(text, "%  "))
        return testing::AssertionFailure() << "'" << line << "'";
    seen.remaining = static_cast<uint32_t>(std::stoul(remaining));
    const uint32_t done = total - seen.remaining;
    if (std::stoul(percent) != uint64_t{done} * 100 / total)
        return testing::AssertionFailure() << "wrong percentage in '" << line << "'";
    // Before any byte is acknowledged there is no rate to tell; after, there is one.
    const bool ok = done == 0 ? text == "-- B/s  -:-- left" : rate_and_time(text);
    if (!ok) return testing::AssertionFailure() << "rate in '" << line << "'";
    return testing::AssertionSuccess();
}

// Reads every line in `draws` as a line of an operation of `total` bytes and checks the
// bytes remaining that each shows.
void expect_progress(const std::vector<std::string> &draws, uint32_t total,
                     const std::string &purpose, const std::vector<uint32_t> &remaining) {
    ASSERT_EQ(draws.size(), remaining.size());
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(draws[i]);
        progress_seen seen{};
        EXPECT_TRUE(read_progress(draws[i], total, seen));
        EXPECT_EQ(seen.purpose, purpose);
        EXPECT_EQ(seen.remaining, remaining[i]);
    }
}

run_options on_terminal(const transport &via, unsigned short columns = 0) {
    run_options options;
    options.through_usb = via.usb;
    options.terminal_output = true;
    options.terminal_columns = columns;
    return options;
}

TEST(Progress, ATerminalGetsPercentRateAndTimeLeft) {
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(5000, 8)); // blocks of 2048, 2048, 904
    for (const auto &via : TRANSPORTS) {
        SCOPED_TRACE(via.name);
        console_dir console;
        console.scenario("damage_to_console 2\n"); // the upload's second block goes twice
        const auto run =
            run_ferrule({"-u", "-f", host.file("in.bin"), "-a", "80140000", "--verify"}, console,
                        on_terminal(via));
        ASSERT_EQ(run.status, 0) << run.out << run.err;

        // The upload's line before each block, again after the damaged one, and at 100 %
        // once through; then the read-back's, under its own name.
        const auto draws = progress_draws(run.out);
        ASSERT_EQ(draws.size(), 9u) << run.out;
        expect_progress({draws.begin(), draws.begin() + 5}, 5000, "", {5000, 2952, 2952, 904, 0});
        expect_progress({draws.begin() + 5, draws.end()}, 5000,
                        "Verifying: ", {5000, 2952, 904, 0});

        // What stays on screen: the line standing when the damaged block broke it, each
        // operation's line at its end, what was verified, and the cursor on a line of its own.
        const auto rows = screen(run.out);
        ASSERT_EQ(rows.size(), 9u) << run.out;
        EXPECT_EQ(rows[0], "ferrule " FERRULE_VERSION);
        EXPECT_EQ(rows[1], "Uploading 5000 bytes to 0x80140000...");
        expect_progress({rows[2]}, 5000, "", {2952});
        EXPECT_EQ(rows[3], "retry...");
        expect_progress({rows[4]}, 5000, "", {0});
        EXPECT_EQ(rows[5], "Verifying 5000 bytes at 0x80140000...");
        expect_progress({rows[6]}, 5000, "Verifying: ", {0});
        EXPECT_EQ(rows[7], "Verified 5000 bytes at 0x80140000.");
        EXPECT_EQ(rows[8], "");
    }
}

// 64 x 8 pixels: eight downloads of 128 bytes, shown as one operation of 1024 bytes,
// without a message for each download.
TEST(Progress, AVramCaptureIsOneLine) {
    for (const auto &via : TRANSPORTS) {
        SCOPED_TRACE(via.name);
        console_dir console;
        host_dir host;
        const auto run = run_ferrule({"-v", "0", "0", "64", "8", "-f", host.file("shot.png")},
                                     console, on_terminal(via));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        expect_progress(progress_draws(run.out), 1024, "",
                        {1024, 896, 768, 640, 512, 384, 256, 128, 0});
        const auto rows = screen(run.out);
        ASSERT_EQ(rows.size(), 5u) << run.out;
        EXPECT_EQ(rows[1], "Downloading VRAM from coordinate 0,0 of size 64,8...");
        expect_progress({rows[2]}, 1024, "", {0});
        EXPECT_EQ(rows[3], "Saving to PNG image: " + host.file("shot.png"));
        EXPECT_EQ(rows[4], "");
    }
}

// Each line, its blanks included, fits the terminal: whole where it has room, cut short
// where it has not, never wrapped onto a second row.
TEST(Progress, TheLineFitsTheTerminalsWidth) {
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(5000, 3));
    for (const unsigned short columns : {uint16_t{20}, uint16_t{200}}) {
        SCOPED_TRACE(columns);
        console_dir console;
        const auto run = run_ferrule({"-u", "-f", host.file("in.bin"), "-a", "80140000"}, console,
                                     on_terminal(TRANSPORTS[0], columns));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const auto draws = progress_draws(run.out);
        for (const auto &draw : draws)
            EXPECT_LE(draw.size(), columns) << "'" << draw << "'";
        if (columns == 20) {
            EXPECT_EQ(draws,
                      (std::vector<std::string>{"5000 bytes remaining", "2952 bytes remaining",
                                                "904 bytes remaining.", "0 bytes remaining..."}));
        } else {
            expect_progress(draws, 5000, "", {5000, 2952, 904, 0});
        }
        const auto rows = screen(run.out, columns);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[rows.size() - 2],
                  draws.back().substr(0, draws.back().find_last_not_of(' ') + 1));
        EXPECT_EQ(rows.back(), "");
    }
}

// Whether the operation succeeds, fails or is stopped with Ctrl+C, the line it leaves
// is ended, so that what follows and the shell's prompt start on a line of their own.
TEST(Progress, TheLineIsEndedHoweverTheOperationEnds) {
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(3000, 6));
    const struct {
        const char *what;
        std::string scenario;
        std::vector<std::string> timeout;
        bool interrupt;
        int status;
        std::string err;
        uint32_t remaining; // on the line left standing
        const char *after;  // the row after it, or null
    } cases[] = {
        {"done", "", {}, false, 0, "", 0, nullptr},
        {"the adapter fails to close",
         "close_fails 1\n",
         {},
         false,
         1,
         "Unable to close USB device: -1 (all fine)\n",
         0,
         nullptr},
        {"the console falls silent",
         "silent_after 1\n",
         {"--timeout", "200"},
         false,
         1,
         "",
         3000,
         "USB error."},
        // Silent for longer than the test waits: only the signal ends it.
        {"Ctrl+C",
         "silent_after 1\n",
         {"--timeout", "600000"},
         true,
         128 + SIGINT,
         "",
         3000,
         nullptr},
    };
    for (const auto &via : TRANSPORTS) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(via.name) + ": " + c.what);
            console_dir console;
            console.scenario(c.scenario);
            run_options options = on_terminal(via, 200);
            options.timeout = std::chrono::seconds(60);
            if (c.interrupt) {
                options.stop_signal = SIGINT;
                options.stop_when_output_has = " bytes remaining...";
            }
            std::vector<std::string> args = {"-u", "-f", host.file("in.bin")};
            args.insert(args.end(), c.timeout.begin(), c.timeout.end());
            const auto run = run_ferrule(args, console, options);
            EXPECT_FALSE(run.timed_out);
            EXPECT_EQ(run.status, c.status);
            EXPECT_EQ(run.err, c.err);
            auto rows = screen(run.out);
            ASSERT_GE(rows.size(), 4u) << run.out;
            EXPECT_EQ(rows.back(), "") << run.out;
            rows.pop_back();
            if (c.after != nullptr) {
                EXPECT_EQ(rows.back(), c.after);
                rows.pop_back();
            }
            EXPECT_EQ(rows[rows.size() - 2], "Uploading 3000 bytes to 0x80010000...");
            expect_progress({rows.back()}, 3000, "", {c.remaining});
        }
    }
}

// The same run into a pipe: the plain lines, and nothing else the terminal gets.
TEST(Progress, APipeKeepsThePlainLines) {
    console_dir console;
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(5000, 8));
    console.scenario("damage_to_console 2\n");
    const auto run =
        run_ferrule({"-u", "-f", host.file("in.bin"), "-a", "80140000", "--verify"}, console);
    EXPECT_EQ(run.out, banner() +
                           "Uploading 5000 bytes to 0x80140000...\n"
                           "5000 bytes remaining...\r2952 bytes remaining...\r\nretry...\n"
                           "2952 bytes remaining...\r904 bytes remaining...\r" +
                           closing_line(5000) + "Verifying 5000 bytes at 0x80140000...\n" +
                           progress_lines(5000) + "Verified 5000 bytes at 0x80140000.\n");
    EXPECT_EQ(run.status, 0);
}

// Ctrl+C in the middle of a transfer into a pipe: the run ends at once with 130, its
// plain lines as they stood, and no "USB error.", as nothing went wrong with the link.
TEST(Progress, AStopSignalEndsAnOperationInAPipe) {
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(3000, 6));
    for (const auto &via : TRANSPORTS) {
        SCOPED_TRACE(via.name);
        console_dir console;
        console.scenario("silent_after 1\n");
        run_options options;
        options.through_usb = via.usb;
        options.timeout = std::chrono::seconds(60);
        options.stop_signal = SIGINT;
        options.stop_when_output_has = " bytes remaining...";
        const auto run =
            run_ferrule({"-u", "-f", host.file("in.bin"), "--timeout", "600000"}, console, options);
        EXPECT_FALSE(run.timed_out);
        // The line the stop cut off is ended, so that what comes next starts a line.
        EXPECT_EQ(run.out, banner() + "Uploading 3000 bytes to 0x80010000...\n" +
                               "3000 bytes remaining...\r\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 128 + SIGINT);
    }
}

class ProgressThrough : public through_transports {};
RUN_THROUGH_BOTH_TRANSPORTS(ProgressThrough);

// Into a pipe, what ferrule says arrives when it is said: "Resetting the PS1..." is
// there while the run still waits after the reset, before the upload's frame goes out.
TEST_P(ProgressThrough, NotesReachAPipeBeforeTheResetWaitEnds) {
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(100, 3));
    console_dir console;
    bool upload_seen_first = false;
    run_options options;
    options.stop_when = [&](const std::string &out) {
        if (out.find("Resetting the PS1...\n") == std::string::npos) return false;
        upload_seen_first = console.read_text("events.log").find("frame U") != std::string::npos;
        return true;
    };
    const auto run = run_via({"-r", "-u", "-f", host.file("in.bin")}, console, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out.rfind(banner() + "Resetting the PS1...\n", 0), 0u);
    EXPECT_FALSE(upload_seen_first);
}

// The console's text after transfers into a pipe starts on a line of its own: each
// transfer's plain lines end with the closing line.
TEST_P(ProgressThrough, TheConsolesTextFollowsTheClosingLines) {
    host_dir host;
    write_file(host.file("game.exe"), make_psexe(0x80010000, 3000, 3000));
    console_dir console;
    console.scenario("program program.txt\n");
    const std::string program = "text \"ok done\\n\"\n";
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    const auto run = run_via(
        {"-e", "-f", host.file("game.exe"), "-c", "--until", "^ok done$", "--max-time", "60"},
        console);
    EXPECT_EQ(run.out, banner() + "Uploading 3000 bytes to 0x80010000...\n" + progress_lines(3000) +
                           "\nExecuting...\n" + progress_lines(60) + "ok done\n");
    EXPECT_EQ(run.status, 0);
}

} // namespace
