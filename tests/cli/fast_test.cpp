// --fast through the shipped binary and both transports: streamed verdicts land every
// byte exactly however the blocks are damaged, repairs come before whatever the transfer
// was for, and repairs that fail as the stock rule counts end the run with nothing left.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

#include "cli/both_transports.h"
#include "cli/pcdrv_session.h"
#include "support/vram_image.h"

namespace {

class FastThrough : public through_transports {};
RUN_THROUGH_BOTH_TRANSPORTS(FastThrough);

// Five whole blocks and a short sixth: first, middle and last are blocks 1, 3 and 6;
// the repairs' blocks are counted on from 7.
constexpr size_t PAYLOAD = 5 * 2048 + 100;

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The console's event lines that start with `prefix`, in order.
std::vector<std::string> events_starting(const console_dir &console, const std::string &prefix) {
    std::vector<std::string> lines;
    const std::string log = console.read_text("events.log");
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

struct damage_case {
    const char *blocks; // damaged blocks as the scenario counts them, space-separated
    size_t damaged;     // how many of those the run meets
    bool succeeds;
};

// First, middle, last; two at once (the limit); a block and its repair; one more than the
// limit, in the stream and in a repair.
const damage_case DAMAGE_CASES[] = {
    {"1", 1, true},   {"3", 1, true},      {"6", 1, true},      {"1 6", 2, true},
    {"2 7", 2, true}, {"1 3 6", 3, false}, {"4 7 8", 3, false},
};

std::string damage_scenario(const char *key, const char *blocks) {
    std::string text;
    std::string list = blocks;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(' ', at);
        if (end == std::string::npos) end = list.size();
        text += std::string(key) + " " + list.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return text;
}

TEST_P(FastThrough, UploadsLandByteExactWhateverBlocksAreDamaged) {
    for (const auto &c : DAMAGE_CASES) {
        SCOPED_TRACE(c.blocks);
        console_dir console;
        host_dir host;
        const auto payload = test_pattern(PAYLOAD, 21);
        write_file(host.file("in.bin"), payload);
        console.scenario(damage_scenario("damage_to_console", c.blocks));
        const auto run = run_via({"--fast", "-u", "-f", host.file("in.bin")}, console);
        EXPECT_EQ(run.status, c.succeeds ? 0 : 1);
        EXPECT_EQ(count_of(run.out, "\nretry...\n"), c.damaged);
        EXPECT_EQ(run.out.find("\nUSB error.\n") != std::string::npos, !c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(slice(console.read("ram.bin"), ram_offset(0x80010000), PAYLOAD), payload);
        }
    }
}

TEST_P(FastThrough, DownloadsLandByteExactOrLeaveNoFile) {
    for (const auto &c : DAMAGE_CASES) {
        SCOPED_TRACE(c.blocks);
        console_dir console;
        host_dir host;
        auto ram = std::vector<uint8_t>(2u << 20, 0);
        const auto content = test_pattern(PAYLOAD, 22);
        std::copy(content.begin(), content.end(),
                  ram.begin() + static_cast<long>(ram_offset(0x80010000)));
        console.write("ram.bin", ram);
        console.scenario(damage_scenario("damage_to_host", c.blocks));
        const auto run = run_via(
            {"--fast", "-d", "-f", host.file("out.bin"), "-s", std::to_string(PAYLOAD)}, console);
        EXPECT_EQ(run.status, c.succeeds ? 0 : 1);
        EXPECT_EQ(count_of(run.out, "\nretry...\n"), c.damaged);
        if (c.succeeds) {
            EXPECT_EQ(read_file(host.file("out.bin")), content);
        } else {
            EXPECT_FALSE(std::filesystem::exists(host.file("out.bin")));
        }
    }
}

// Each line is a block of its own: lines 1, 5 and 9 of 9 are blocks 1, 5 and 9; a
// line's budget is its own, as each is its own command.
TEST_P(FastThrough, VramCapturesLandExactlyAfterRepairs) {
    const struct {
        const char *blocks;
        bool succeeds;
    } cases[] = {{"1 5 9", true}, {"1 2 3 4 5 6 7 8 9", true}, {"5 10 11", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.blocks);
        console_dir console;
        host_dir host;
        const auto vram = test_pattern(1024 * 512 * 2, 23);
        console.write("vram.bin", vram);
        console.scenario(damage_scenario("damage_to_host", c.blocks));
        const auto run = run_via(
            {"--fast", "-v", "100", "200", "700", "9", "-f", host.file("shot.png")}, console);
        EXPECT_EQ(run.status, c.succeeds ? 0 : 1);
        EXPECT_EQ(count_of(run.out, "Downloading line "), 9u);
        if (!c.succeeds) {
            EXPECT_FALSE(std::filesystem::exists(host.file("shot.png")));
            continue;
        }
        unsigned w = 0, h = 0;
        const auto rgb = decode_png(host.file("shot.png"), w, h);
        EXPECT_EQ(w, 700u);
        EXPECT_EQ(h, 9u);
        EXPECT_TRUE(rgb == expected_rgb(vram, 100, 200, 700, 9));
    }
}

// Transfers of one byte, one block, a block and a byte, a write of four blocks and a
// byte, two groups of CRC bytes and a byte, and all of RAM, each with blocks damaged
// inside a write, at a write's or a group's edges and last, land byte-exact both ways.
TEST_P(FastThrough, EverySizeLandsByteExactWithItsDamagedBlocksRepaired) {
    const struct {
        size_t size;
        std::vector<int> damaged; // the same blocks each way
    } cases[] = {
        {1, {1}},
        {2048, {1}},
        {2049, {2}},
        {4 * 2048 + 1, {2, 5}},
        {32 * 2048 + 1, {17, 33}},
        {size_t{2} << 20, {4, 1024}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        console_dir console;
        host_dir host;
        const auto payload = test_pattern(c.size, 24);
        write_file(host.file("in.bin"), payload);
        std::string scenario = "vram_window off\n";
        for (const int block : c.damaged)
            scenario += "damage_to_console " + std::to_string(block) + "\ndamage_to_host " +
                        std::to_string(block) + "\n";
        console.scenario(scenario);
        const auto up =
            run_via({"--fast", "-u", "-a", "80000000", "-f", host.file("in.bin")}, console);
        EXPECT_EQ(up.status, 0) << up.out;
        EXPECT_EQ(slice(console.read("ram.bin"), 0, c.size), payload);
        const auto down = run_via({"--fast", "-d", "-a", "80000000", "-s", std::to_string(c.size),
                                   "-f", host.file("out.bin")},
                                  console);
        EXPECT_EQ(down.status, 0) << down.out;
        EXPECT_EQ(count_of(up.out + down.out, "\nretry...\n"), 2 * c.damaged.size());
        EXPECT_EQ(read_file(host.file("out.bin")), payload);
    }
}

// A console that stops answering, a write or a read that fails (unplugged) in the middle
// of an upload's writes of several blocks end it as a USB error, Ctrl+C as a stop; a
// console that answers late is waited for and gets every byte.
TEST_P(FastThrough, UploadsOfManyBlocksToAWriteFailHonestlyOrLandExactly) {
    const struct {
        const char *scenario;
        size_t size;
        const char *timeout;
        int status;
    } cases[] = {
        {"silent_after 20\n", size_t{2} << 20, "300", 1}, // inside the second group's CRCs
        {"write_fails 5\n", size_t{2} << 20, "300", 1},   // the fourth write of blocks
        {"read_fails 3 -4\n", size_t{2} << 20, "300", 1},
        // Silent for longer than the test waits: only the signal ends it.
        {"silent_after 20\n", size_t{2} << 20, "600000", 128 + SIGINT},
        {"answer_delay_ms 50\n", 4 * 2048 + 1, "300", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " " + std::to_string(c.status));
        console_dir console;
        host_dir host;
        const auto payload = test_pattern(c.size, 31);
        write_file(host.file("in.bin"), payload);
        console.scenario(std::string("vram_window off\n") + c.scenario);
        run_options options;
        if (c.status == 128 + SIGINT) {
            options.stop_signal = SIGINT;
            options.stop_when_output_has = " bytes remaining...";
        }
        const auto run = run_via(
            {"--fast", "--timeout", c.timeout, "-u", "-a", "80000000", "-f", host.file("in.bin")},
            console, options);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.find("\nUSB error.\n") != std::string::npos, c.status == 1) << run.out;
        EXPECT_EQ(run.out.find(" bytes moved in ") != std::string::npos, c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(slice(console.read("ram.bin"), 0, c.size), payload);
        }
    }
}

// The program starts, and the flash is written, only once every repair is done.
TEST_P(FastThrough, NothingRunsOrFlashesBeforeItsRepairs) {
    console_dir console;
    host_dir host;
    const auto exe = make_psexe(0x80030000, 3 * 2048, 3 * 2048, 24);
    write_file(host.file("demo.exe"), exe);
    console.scenario("damage_to_console 1\ndamage_to_console 3\n");
    auto run = run_via({"--fast", "-e", "-f", host.file("demo.exe")}, console);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(slice(console.read("ram.bin"), ram_offset(0x80030000), 3 * 2048),
              slice(exe, 2048, 3 * 2048));
    auto frames = events_starting(console, "frame ");
    ASSERT_EQ(frames.size(), 4u); // the upload, two repairs, the execute
    EXPECT_EQ(frames[1].rfind("frame U 80030000 00000800", 0), 0u);
    EXPECT_EQ(frames[2].rfind("frame U 80031000 00000800", 0), 0u);
    EXPECT_EQ(frames[3].rfind("frame E", 0), 0u);

    console_dir flashing;
    const auto image = test_pattern(2 * 2048, 25);
    write_file(host.file("cart.rom"), image);
    flashing.scenario("damage_to_console 2\n");
    run = run_via({"--fast", "-w", "-f", host.file("cart.rom")}, flashing);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(slice(flashing.read("flash.bin"), 0, image.size()), image);
    frames = events_starting(flashing, "frame ");
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].rfind("frame U 80010800 00000800", 0), 0u);
    EXPECT_EQ(frames[2].rfind("frame F", 0), 0u);
}

// --verify reads back what the upload left after its repairs, streamed as well.
TEST_P(FastThrough, VerifyReadsBackTheRepairedUpload) {
    console_dir console;
    host_dir host;
    const auto payload = test_pattern(PAYLOAD, 26);
    write_file(host.file("in.bin"), payload);
    console.scenario("damage_to_console 3\ndamage_to_host 2\n");
    const auto run = run_via({"--fast", "--verify", "-u", "-f", host.file("in.bin")}, console);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(count_of(run.out, "\nretry...\n"), 2u);
    EXPECT_EQ(slice(console.read("ram.bin"), ram_offset(0x80010000), PAYLOAD), payload);
}

// A CRC byte that never comes ends the transfer as the stock handshake does.
TEST_P(FastThrough, LostCrcByteFailsTheTransfer) {
    console_dir console;
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(PAYLOAD, 27));
    console.scenario("silent_after 3\n"); // the 'G' and two CRC bytes
    const auto run =
        run_via({"--fast", "--timeout", "100", "-u", "-f", host.file("in.bin")}, console);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\nUSB error.\n"), std::string::npos);
}

// PCDRV data phases keep waiting for each CRC: the console drives them.
TEST_P(FastThrough, PcdrvBlocksDamagedBothWaysAreResent) {
    console_dir console;
    host_dir served;
    const auto content = test_pattern(5000, 28);
    write_file(served.file("big.bin"), content);
    const std::string program = name_request('C', 0, "written.bin") +
                                "request W 2 5000 damage_block 1\ndata_pattern\n" +
                                name_request('O', 0, "big.bin") +
                                "request R 3 5000 damage_block 3\n"
                                "text \"done\\n\"\n";
    run_session(console, served.path, program, "done\n", 15, GetParam(), {"--fast"});
    const auto log = request_log(console);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].resends, 1);
    EXPECT_EQ(log[3].resends, 1);
    std::vector<uint8_t> pattern(5000);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(read_file(served.file("written.bin")), pattern);
    EXPECT_EQ(console.read("pcdrv.4.bin"), content);
}

} // namespace

namespace {

// The verdicts as they go: an upload's lead the next blocks, four blocks to a write, the
// last goes alone, and the CRC bytes of 16 blocks are read together once the next blocks
// are written; a download's go up to eight blocks ahead, topped up once four are left; a
// capture's carry the next lines' frames.
TEST(Fast, VerdictsGoAheadOfTheirCrcBytes) {
    const struct {
        std::vector<std::string> args;
        std::vector<int> writes;
        std::vector<int> reads; // asked, when the case is about them
    } cases[] = {
        {{"-u", "-f", "in.bin"}, {10, 2048 + 2049 + 1002, 1}, {1, 3}},
        {{"-u", "-f", "big.bin"},
         {10, 2048 + 3 * 2049, 4 * 2049, 4 * 2049, 4 * 2049, 2, 1},
         {1, 16, 1}},
        {{"-d", "-f", "out.bin", "-s", "5097"}, {10, 3}, {}},
        {{"-d", "-f", "out.bin", "-s", "20480"}, {10, 8, 2}, {}},
        {{"-v", "0", "0", "4", "3", "-f", "shot.png"}, {10, 23}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        console_dir console;
        host_dir host;
        write_file(host.file("in.bin"), test_pattern(5097, 29));
        write_file(host.file("big.bin"), test_pattern(16 * 2048 + 1, 30));
        std::vector<std::string> args{"--fast"};
        for (const auto &arg : c.args)
            args.push_back(arg.find('.') != std::string::npos ? host.file(arg) : arg);
        ASSERT_EQ(run_ferrule(args, console).status, 0);
        const auto calls = parse_wire_log(console.read_text("wire.log"));
        if (!c.writes.empty()) {
            EXPECT_EQ(call_sizes(calls, "write"), c.writes);
        }
        if (!c.reads.empty()) {
            EXPECT_EQ(call_sizes(calls, "read"), c.reads);
        }
        // After the first frame: the verdicts, each line's frame right behind the verdict
        // on the line before.
        const auto written = written_bytes(calls);
        if (c.args[0] == "-d") {
            EXPECT_EQ(slice(written, 10, written.size() - 10),
                      std::vector<uint8_t>(written.size() - 10, 'N'));
        }
        if (c.args[0] == "-v") {
            ASSERT_EQ(written.size(), 10u + 3 + 2 * 10);
            for (size_t at : {10, 21, 32})
                EXPECT_EQ(written[at], 'N');
            EXPECT_EQ(events_starting(console, "frame D"),
                      (std::vector<std::string>{"frame D 80020000 00000008 G",
                                                "frame D 80020800 00000008 G",
                                                "frame D 80021000 00000008 G"}));
        }
    }
}

} // namespace

namespace {

// --fast sets the 2 ms timer unless --latency names another, wherever either stands.
TEST(Fast, TakesTheTwoMillisecondTimerUnlessLatencyNamesAnother) {
    const struct {
        std::vector<std::string> args;
        const char *set;
    } cases[] = {
        {{"--fast", "-r"}, "\nlatency 2 0\n"},
        {{"--latency", "5", "--fast", "-r"}, "\nlatency 5 0\n"},
        {{"--fast", "--latency", "16", "-r"}, "\nlatency 16 0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        console_dir console;
        EXPECT_EQ(run_ferrule(c.args, console).status, 0);
        const std::string log = "\n" + console.read_text("wire.log");
        EXPECT_EQ(count_of(log, "\nlatency "), 2u); // the open and the reopen after the reset
        EXPECT_EQ(count_of(log, c.set), 2u);
    }
}

} // namespace
