// With --latency, a block being sent goes to the adapter in one write, led by
// the verdict on the block before it. The console must see exactly the bytes it
// sees without the option, through both transports, resends and a spent damage
// budget included; only the number of writes changes.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

struct upload_run {
    run_result run;
    std::vector<wire_call> calls;
    std::vector<uint8_t> ram;
};

upload_run upload(const transport &via, const std::string &scenario, const std::string &file,
                  const std::vector<std::string> &extra) {
    console_dir console;
    console.scenario(scenario);
    std::vector<std::string> args = {"-u", "-f", file, "-a", "80100000"};
    args.insert(args.end(), extra.begin(), extra.end());
    run_options options;
    options.through_usb = via.usb;
    options.timeout = std::chrono::seconds(60);
    upload_run result;
    result.run = run_ferrule(args, console, options);
    result.calls = parse_wire_log(console.read_text("wire.log"));
    result.ram = slice(console.read("ram.bin"), 0x100000, 5000);
    return result;
}

TEST(WholeBlocks, SameBytesInFewerWrites) {
    host_dir host;
    const auto payload = test_pattern(5000, 6); // blocks of 2048, 2048 and 904 bytes
    write_file(host.file("in.bin"), payload);
    for (const auto &via : TRANSPORTS) {
        SCOPED_TRACE(via.name);
        // The second block arrives damaged once: 'A' and the block again.
        const std::string scenario = "damage_to_console 2\n";
        const auto pieces = upload(via, scenario, host.file("in.bin"), {});
        const auto whole = upload(via, scenario, host.file("in.bin"), {"--latency", "1"});
        ASSERT_EQ(pieces.run.status, 0);
        ASSERT_EQ(whole.run.status, 0);
        EXPECT_EQ(whole.run.out, pieces.run.out);
        EXPECT_EQ(pieces.ram, payload);
        EXPECT_EQ(whole.ram, payload);
        EXPECT_EQ(written_bytes(whole.calls), written_bytes(pieces.calls));
        EXPECT_EQ(call_sizes(pieces.calls, "write"), join({{10},
                                                           repeat(128, 16),
                                                           {1},
                                                           repeat(128, 16),
                                                           {1},
                                                           repeat(128, 16),
                                                           {1},
                                                           repeat(128, 7),
                                                           {8, 1}}));
        // The frame; block 1; 'N' and block 2; 'A' and block 2; 'N' and block 3; 'N'.
        EXPECT_EQ(call_sizes(whole.calls, "write"),
                  (std::vector<int>{10, 2048, 2049, 2049, 905, 1}));
        const auto written = written_bytes(whole.calls);
        EXPECT_EQ(written[10 + 2048], 'N');
        EXPECT_EQ(written[10 + 2048 + 2049], 'A');
    }
}

// The damaged block that spends the budget gets no verdict, alone or leading.
TEST(WholeBlocks, NoVerdictAfterTheBudgetIsSpent) {
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(300, 7));
    for (const auto &via : TRANSPORTS) {
        SCOPED_TRACE(via.name);
        const std::string scenario = "damage_to_console every\n";
        const auto pieces = upload(via, scenario, host.file("in.bin"), {});
        const auto whole = upload(via, scenario, host.file("in.bin"), {"--latency", "1"});
        EXPECT_EQ(pieces.run.status, 1);
        EXPECT_EQ(whole.run.status, 1);
        EXPECT_EQ(whole.run.out, pieces.run.out);
        EXPECT_EQ(written_bytes(whole.calls), written_bytes(pieces.calls));
        EXPECT_EQ(call_sizes(pieces.calls, "write"),
                  (std::vector<int>{10, 128, 128, 44, 1, 128, 128, 44, 1, 128, 128, 44}));
        EXPECT_EQ(call_sizes(whole.calls, "write"), (std::vector<int>{10, 300, 301, 301}));
    }
}

} // namespace
