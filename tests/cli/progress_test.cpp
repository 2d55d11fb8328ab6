// Progress on a terminal: each line also says how far the transfer has got, how fast
// it goes and how long is left, and a finished transfer leaves a clean line. Into a
// pipe the plain lines stay byte for byte as they were.
#include <gtest/gtest.h>

#include <string_view>

#include "cli/cli_test_util.h"

namespace {

// What reached the terminal, cut where the cursor went back to the line's start:
// `progress` ends in a carriage return, anything else in a newline.
struct screen_line {
    std::string text;
    bool progress;
};

std::vector<screen_line> screen_lines(const std::string &out) {
    std::vector<screen_line> lines;
    std::string text;
    for (const char c : out) {
        if (c == '\r' || c == '\n') {
            lines.push_back({text, c == '\r'});
            text.clear();
        } else {
            text += c;
        }
    }
    if (!text.empty()) lines.push_back({text, false});
    return lines;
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

// Checks one terminal progress line of a transfer of `total` bytes and reads it:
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

bool blank(const screen_line &line) {
    return line.progress && !line.text.empty() &&
           line.text.find_first_not_of(' ') == std::string::npos;
}

TEST(Progress, ATerminalGetsPercentRateAndTimeLeft) {
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(5000, 8)); // blocks of 2048, 2048, 904
    for (const auto &via : TRANSPORTS) {
        SCOPED_TRACE(via.name);
        console_dir console;
        console.scenario("damage_to_console 2\n"); // the upload's second block goes twice
        run_options options;
        options.through_usb = via.usb;
        options.terminal_output = true;
        const auto run = run_ferrule(
            {"-u", "-f", host.file("in.bin"), "-a", "80140000", "--verify"}, console, options);
        ASSERT_EQ(run.status, 0) << run.out << run.err;

        const auto lines = screen_lines(run.out);
        // The upload's lines, "\nretry..." after the damaged block, a clean line, the
        // read-back's lines under its own name, a clean line, what was verified.
        const struct {
            const char *message; // or null for a progress line of `purpose` and `remaining`
            const char *purpose;
            uint32_t remaining;
        } expected[] = {
            {"ferrule " FERRULE_VERSION, nullptr, 0},
            {"Uploading 5000 bytes to 0x80140000...", nullptr, 0},
            {nullptr, "", 5000},
            {nullptr, "", 2952},
            {"", nullptr, 0},
            {"retry...", nullptr, 0},
            {nullptr, "", 2952},
            {nullptr, "", 904},
            {nullptr, nullptr, 0}, // cleared
            {"Verifying 5000 bytes at 0x80140000...", nullptr, 0},
            {nullptr, "Verifying: ", 5000},
            {nullptr, "Verifying: ", 2952},
            {nullptr, "Verifying: ", 904},
            {nullptr, nullptr, 0},
            {"Verified 5000 bytes at 0x80140000.", nullptr, 0},
        };
        ASSERT_EQ(lines.size(), std::size(expected)) << run.out;
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            const auto &want = expected[i];
            if (want.message != nullptr) {
                EXPECT_EQ(lines[i].text, want.message);
                EXPECT_FALSE(lines[i].progress);
            } else if (want.purpose == nullptr) {
                EXPECT_TRUE(blank(lines[i])) << "'" << lines[i].text << "'";
            } else {
                EXPECT_TRUE(lines[i].progress);
                progress_seen seen{};
                EXPECT_TRUE(read_progress(lines[i].text, 5000, seen));
                EXPECT_EQ(seen.purpose, want.purpose);
                EXPECT_EQ(seen.remaining, want.remaining);
            }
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
                           "2952 bytes remaining...\r904 bytes remaining...\r"
                           "Verifying 5000 bytes at 0x80140000...\n" +
                           progress_lines(5000) + "Verified 5000 bytes at 0x80140000.\n");
    EXPECT_EQ(run.status, 0);
}

} // namespace
