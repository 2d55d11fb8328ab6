// A console that answers late, in pieces, or not at all; and the adapter's
// latency timer. Each case runs through both transports: the preloaded
// stand-in, and the real libftdi1 against the emulated FT232R, whose reads come
// back short whenever its latency timer runs out with nothing to send.
#include <gtest/gtest.h>

#include "cli/pcdrv_session.h"

namespace {

run_result run_through(const transport &via, const std::vector<std::string> &args,
                       const console_dir &console, run_options options = {}) {
    options.through_usb = via.usb;
    options.timeout = std::chrono::seconds(60);
    return run_ferrule(args, console, options);
}

// Each of the console's answers (the accept byte, the CRC byte of the block)
// comes this long after the host's last bytes: far beyond the 16 ms latency
// timer, well within the read timeout.
TEST(SlowConsole, LateAnswersAreWaitedFor) {
    host_dir host;
    const auto payload = test_pattern(3000, 4);
    write_file(host.file("in.bin"), payload);
    for (const auto &via : TRANSPORTS) {
        for (int delay : {50, 500, 2000}) {
            SCOPED_TRACE(std::string(via.name) + " " + std::to_string(delay) + " ms");
            console_dir console;
            console.scenario("answer_delay_ms " + std::to_string(delay) + "\n");
            const auto run =
                run_through(via, {"-u", "-f", host.file("in.bin"), "-a", "80100000"}, console);
            EXPECT_EQ(run.out,
                      banner() + "Uploading 3000 bytes to 0x80100000...\n" + progress_lines(3000));
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(slice(console.read("ram.bin"), 0x100000, payload.size()), payload);
        }
    }
}

// A console that falls silent mid-command fails the command once the link has
// been quiet for the read timeout: 5 s by default, or what --timeout says.
TEST(SlowConsole, SilenceEndsInUsbErrorAfterTheTimeout) {
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(3000, 5));
    const struct {
        transport via;
        std::vector<std::string> timeout;
    } cases[] = {
        {TRANSPORTS[0], {}},
        {TRANSPORTS[0], {"--timeout", "200"}},
        {TRANSPORTS[1], {"--timeout", "200"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.via.name) + (c.timeout.empty() ? " default" : " 200 ms"));
        console_dir console;
        console.scenario("silent_after 1\n"); // the accept byte, then nothing
        std::vector<std::string> args = {"-u", "-f", host.file("in.bin")};
        args.insert(args.end(), c.timeout.begin(), c.timeout.end());
        const auto run = run_through(c.via, args, console);
        EXPECT_EQ(run.out, banner() + "Uploading 3000 bytes to 0x80010000...\n" +
                               "3000 bytes remaining...\r\nUSB error.\n");
        EXPECT_EQ(run.status, 1);
    }
}

// A request frame that reaches the host in two transfers, with an empty one
// between, is gathered whole and answered.
TEST(SlowConsole, ARequestSplitAcrossTransfersIsAnswered) {
    for (const auto &via : TRANSPORTS) {
        SCOPED_TRACE(via.name);
        console_dir console;
        host_dir served;
        const std::string program = "request I 0 0 split 4\n" + name_request('C', 0, "made.txt") +
                                    "request W 2 5 split 7\ndata \"hello\"\n"
                                    "request c 2 0\ntext \"done\\n\"\n";
        console.scenario("program program.txt\nprogram_starts open\n");
        console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
        run_options options;
        options.stop_when_output_has = "done\n";
        const auto run = run_through(via, {"-c", "-p", served.path}, console, options);
        EXPECT_EQ(run.out, banner() + "done\n");
        EXPECT_EQ(replies(console),
                  (std::vector<std::string>{"00000000", "00000002", "00000005", "00000000"}));
        EXPECT_EQ(file_text(served.file("made.txt")), "hello");
    }
}

// --latency sets the chip's timer after every open, the reopen after a reset
// included; without it the adapter is left as it opens.
TEST(SlowConsole, LatencyIsSetAfterEveryOpen) {
    for (const auto &via : TRANSPORTS) {
        SCOPED_TRACE(via.name);
        std::vector<std::string> opened_then;
        console_dir console;
        auto run = run_through(via, {"-r", "--latency", "1"}, console);
        EXPECT_EQ(run.status, 0);
        const auto ops = adapter_ops(console);
        for (size_t i = 0; i < ops.size(); ++i)
            if (ops[i] == "open") opened_then.push_back(i + 1 < ops.size() ? ops[i + 1] : "");
        EXPECT_EQ(opened_then, (std::vector<std::string>{"latency", "latency"}));
        // Logged "latency <ms> <result>": 1 ms, taken both times.
        const std::string log = "\n" + console.read_text("wire.log");
        size_t set = 0;
        for (auto at = log.find("\nlatency "); at != std::string::npos;
             at = log.find("\nlatency ", at + 1)) {
            EXPECT_EQ(log.substr(at, 13), "\nlatency 1 0\n");
            ++set;
        }
        EXPECT_EQ(set, 2u);

        console_dir plain;
        run = run_through(via, {"-r"}, plain);
        EXPECT_EQ(run.status, 0);
        for (const auto &op : adapter_ops(plain)) {
            EXPECT_NE(op, "latency");
        }
    }
}

TEST(SlowConsole, ARefusedLatencyEndsTheRun) {
    console_dir console;
    console.scenario("latency_fails 1\n");
    const auto run = run_ferrule({"-r", "--latency", "2"}, console);
    EXPECT_EQ(run.out, banner());
    EXPECT_EQ(run.err, "Unable to set the latency timer: -2 (unable to set latency timer)\n");
    EXPECT_EQ(run.status, 1);
}

} // namespace
