// The command client and its block handshake, run in process against the
// virtual console behind the adapter double; the console's wire log shows
// every piece that crossed the adapter.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "console_peer.h"
#include "link/command_frame.h"
#include "link/link_context.h"
#include "link/protocol.h"
#include "link/send_command.h"
#include "support/console_dir.h"
#include "support/report_capture.h"
#include "support/test_bytes.h"
#include "support/wire_log.h"

using namespace ferrule;

namespace {

// A sink that puts each block at its place in the buffer `context` points to.
void store_block(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    // Nothing here checks the range: the buffer must hold the whole count, since offset counts
    // from the start of the transfer.
    std::copy(block, block + length, static_cast<uint8_t *>(context) + offset);
}

// The frame send_command must send for these arguments; the frame codec itself is
// checked against the console's own in codec_crosscheck_test.
std::vector<uint8_t> frame_for(uint8_t code, uint32_t address, uint32_t count) {
    // The frame is a plain array, so its bytes are copied into a vector that can be returned and
    // compared with a logged call.
    command_frame frame;
    build_frame(frame, code, address, count);
    return {frame, frame + FRAME_SIZE};
}

// Each test runs start(), then one or more commands through run(), then reads the wire log or the
// RAM. The link is built on the port of `plugged`, so it has to go first: stop() resets it before
// the port closes, and the order of the members does the same on destruction.
class CommandClient : public ::testing::Test {
  protected:
    console_dir console;
    std::unique_ptr<console_double> plugged;
    std::optional<link_context> link;

    // May be called again within a test after stop(), which gives a new console, a new link and an
    // empty log under another scenario. Settings made on the link, such as its timeout, do not
    // carry over.
    void start(const std::string &scenario = "") {
        console.scenario(scenario);
        std::remove(console.file("wire.log").c_str()); // each case reads its own calls
        plugged = std::make_unique<console_double>(console.path().c_str());
        ASSERT_EQ(plugged->port.open(), 0);
        link.emplace(link_context{plugged->port});
    }

    // Does nothing when no console is plugged, so a test, ram() and TearDown may each call it.
    void stop() {
        if (plugged == nullptr) return;
        link.reset();
        plugged->port.close();
        plugged.reset();
    }

    void TearDown() override { stop(); }

    // The calls made by the command under test (everything after the open).
    std::vector<wire_call> command_calls() {
        auto calls = parse_wire_log(console.read_text("wire.log"));
        // Opening, flushing and setting the latency are logged as well; dropping them makes entry
        // 0 the command's frame.
        std::vector<wire_call> moved;
        for (const auto &call : calls)
            if (call.op == "write" || call.op == "read") moved.push_back(call);
        return moved;
    }

    // A download fills `buffer`; every other command sends from it.
    bool run(uint8_t code, uint8_t *buffer, uint32_t address, uint32_t count,
             std::string *printed) {
        // The capture must exist before the command prints and be read before it goes out of
        // scope. The text replaces what *printed held, so after two runs only the second one's
        // output is left.
        const report_capture reported;
        const bool ok = code == CMD_DOWNLOAD
                            ? download_blocks(*link, address, count, store_block, buffer)
                            : send_command(*link, code, buffer, address, count);
        *printed = reported.text();
        return ok;
    }

    // Ends the session before reading the file, so another command needs a new start(). The offset
    // counts from the start of RAM: what was uploaded to 0x80010000 is found at 0x10000.
    std::vector<uint8_t> ram(uint32_t offset, size_t size) {
        stop();
        return slice(console.read("ram.bin"), offset, size);
    }
};

// A block is at most 2048 bytes and travels in pieces of at most 128, with a one-byte verdict
// after it. So 4096 bytes make twice sixteen pieces and a verdict, while 2049 end in three single
// bytes: the first block's verdict, the last data byte and its verdict. Each progress line gives
// what is left before its block.
TEST_F(CommandClient, UploadCutsPayloadIntoBlocksAndPieces) {
    const struct {
        uint32_t size;
        std::vector<int> writes;
        std::string progress;
    } cases[] = {
        {4096, join({{10}, repeat(128, 16), {1}, repeat(128, 16), {1}}),
         "4096 bytes remaining...\r2048 bytes remaining...\r"},
        {2049, join({{10}, repeat(128, 16), {1}, {1}, {1}}),
         "2049 bytes remaining...\r1 bytes remaining...\r"},
        {200, {10, 128, 72, 1}, "200 bytes remaining...\r"},
    };
    for (const auto &c : cases) {
        start();
        auto payload = test_pattern(c.size, c.size);
        std::string printed;
        ASSERT_TRUE(run(CMD_UPLOAD, payload.data(), 0x80010000, c.size, &printed));
        EXPECT_EQ(printed, c.progress);
        const auto calls = command_calls();
        EXPECT_EQ(call_sizes(calls, "write"), c.writes) << c.size;
        for (const auto &call : calls)
            EXPECT_EQ(call.result, call.asked) << call.op;
        // After the frame, each block is followed by its verdict, and every verdict is "N".
        const auto written = written_bytes(calls);
        // Steps from verdict to verdict. For 2049 bytes they sit at 10 + 2048 = 2058 and at 2060,
        // and the walk ends at 2061, which must be all that was written.
        size_t at = FRAME_SIZE;
        for (uint32_t left = c.size; left > 0;) {
            const uint32_t block = std::min<uint32_t>(left, 2048);
            at += block;
            // Has to stop the test here, because the next line reads written[at].
            ASSERT_LT(at, written.size()) << c.size;
            EXPECT_EQ(written[at], BLOCK_NEXT) << c.size << " at " << at;
            ++at;
            left -= block;
        }
        EXPECT_EQ(at, written.size()) << c.size;
        EXPECT_EQ(ram(0x10000, c.size), payload) << c.size;
    }
}

// The answer to the frame is read as a single byte before any data is sent, so it is the second
// call in the log.
TEST_F(CommandClient, FrameAndAcceptByteAreExact) {
    start();
    auto payload = test_pattern(256);
    std::string printed;
    ASSERT_TRUE(run(CMD_UPLOAD, payload.data(), 0x80010000, 256, &printed));
    const auto calls = command_calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].bytes, frame_for(CMD_UPLOAD, 0x80010000, 256));
    EXPECT_EQ(calls[1].op, "read");
    EXPECT_EQ(calls[1].asked, 1);
    EXPECT_EQ(calls[1].bytes, std::vector<uint8_t>{'G'});
}

// Exactly two calls mean no data, CRC or verdict followed, which is why a null buffer will do.
// CMD_FLASH shows that a count other than zero does not by itself bring a data phase.
TEST_F(CommandClient, CommandsWithoutDataPhaseExchangeOnlyFrameAndAccept) {
    const struct {
        uint8_t code;
        uint32_t address, count;
    } cases[] = {
        {CMD_RESET, 0, 0},
        {CMD_FLASH, 0x80010000, 5},
        {CMD_DOWNLOAD, 0x80010000, 0},
    };
    for (const auto &c : cases) {
        start();
        std::string printed;
        ASSERT_TRUE(run(c.code, nullptr, c.address, c.count, &printed)) << c.code;
        EXPECT_EQ(printed, "");
        const auto calls = command_calls();
        ASSERT_EQ(calls.size(), 2u) << c.code;
        EXPECT_EQ(calls[0].asked, 10);
        EXPECT_EQ(calls[0].bytes, frame_for(c.code, c.address, c.count)) << c.code;
        EXPECT_EQ(calls[1].bytes, std::vector<uint8_t>{'G'});
        stop();
    }
}

// Both commands use one open link, so the upload must leave no stray byte behind for the download
// to take as its answer. The 5000 bytes split into 2048, 2048 and 904.
TEST_F(CommandClient, DownloadReturnsWhatWasUploaded) {
    start();
    auto payload = test_pattern(5000, 7);
    std::string printed;
    ASSERT_TRUE(run(CMD_UPLOAD, payload.data(), 0x80004000, 5000, &printed));
    std::vector<uint8_t> back(5000);
    ASSERT_TRUE(run(CMD_DOWNLOAD, back.data(), 0x80004000, 5000, &printed));
    EXPECT_EQ(back, payload);
    EXPECT_EQ(printed,
              "5000 bytes remaining...\r2952 bytes remaining...\r904 bytes remaining...\r");
}

// The budget covers the whole transfer, not each block: two damaged blocks are made good and the
// third ends it. With damage on 1, 2 and 4, block one is sent three times and the fourth sending
// is block two's first, yet the command fails there.
TEST_F(CommandClient, DamagedBlockIsResentWholeAndCountedAgainstTheBudget) {
    // Damage in either direction, on the given blocks (1-based, resends counted).
    const struct {
        const char *scenario;
        uint8_t code;
        bool succeeds;
        std::string progress;
    } cases[] = {
        {"damage_to_console 2\n", CMD_UPLOAD, true,
         "4096 bytes remaining...\r2048 bytes remaining...\r\nretry...\n2048 bytes remaining...\r"},
        {"damage_to_host 1\n", CMD_DOWNLOAD, true,
         "4096 bytes remaining...\r\nretry...\n4096 bytes remaining...\r2048 bytes remaining...\r"},
        {"damage_to_console 1\ndamage_to_console 3\n", CMD_UPLOAD, true,
         "4096 bytes remaining...\r\nretry...\n4096 bytes remaining...\r2048 bytes remaining...\r"
         "\nretry...\n2048 bytes remaining...\r"},
        {"damage_to_console 1\ndamage_to_console 2\ndamage_to_console 4\n", CMD_UPLOAD, false,
         "4096 bytes remaining...\r\nretry...\n4096 bytes remaining...\r\nretry...\n"
         "4096 bytes remaining...\r2048 bytes remaining...\r\nretry...\n"},
        {"damage_to_host every\n", CMD_DOWNLOAD, false,
         "4096 bytes remaining...\r\nretry...\n4096 bytes remaining...\r\nretry...\n"
         "4096 bytes remaining...\r\nretry...\n"},
    };
    for (const auto &c : cases) {
        start(c.scenario);
        auto payload = test_pattern(4096, 3);
        std::vector<uint8_t> buffer = c.code == CMD_UPLOAD ? payload : std::vector<uint8_t>(4096);
        if (c.code == CMD_DOWNLOAD) {
            // Put known bytes where the download reads, bypassing the faults.
            stop();
            // The image spans 2 MiB of RAM, with the payload at 0x10000, where address 0x80010000
            // reads. It is written while no console runs, and the new start() also clears the log
            // of the first one.
            std::vector<uint8_t> image(2 * 1024 * 1024);
            std::copy(payload.begin(), payload.end(), image.begin() + 0x10000);
            console.write("ram.bin", image);
            start(c.scenario);
        }
        std::string printed;
        EXPECT_EQ(run(c.code, buffer.data(), 0x80010000, 4096, &printed), c.succeeds) << c.scenario;
        EXPECT_EQ(printed, c.progress) << c.scenario;
        const auto calls = command_calls();
        const auto written = written_bytes(calls);
        if (c.succeeds) {
            // In both directions the host has the last word: it gives the verdict on the final
            // block.
            EXPECT_EQ(written.back(), BLOCK_NEXT);
            if (c.code == CMD_UPLOAD)
                EXPECT_EQ(ram(0x10000, 4096), payload);
            else
                EXPECT_EQ(buffer, payload);
        } else {
            // The third damaged block gets no verdict: the last call read the console's CRC.
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back().op, "read");
            EXPECT_EQ(calls.back().asked, 1);
            // At least two, not exactly two: an upload's written bytes include the payload, which
            // may hold the same value as the verdict.
            EXPECT_EQ(std::count(written.begin(), written.end(), BLOCK_AGAIN) >= 2, true);
        }
        stop();
    }
}

// The log must end with the read of the answer, and the empty output shows that progress is
// printed only once the frame is accepted.
TEST_F(CommandClient, RefusedFrameFailsBeforeAnyDataMoves) {
    for (const char *scenario : {"refuse_frame 1\n", "refuse_frame 1 0x00\n"}) {
        start(scenario);
        auto payload = test_pattern(300);
        std::string printed;
        EXPECT_FALSE(run(CMD_UPLOAD, payload.data(), 0x80010000, 300, &printed));
        EXPECT_EQ(printed, "");
        const auto calls = command_calls();
        ASSERT_EQ(calls.size(), 2u) << scenario;
        EXPECT_EQ(calls[0].asked, 10);
        EXPECT_EQ(calls[1].op, "read");
        stop();
    }
}

// The 200 bytes include the accept byte, so 199 bytes of a 2048-byte block arrive. An incomplete
// block is not asked for again: the host sends no verdict and the command fails.
TEST_F(CommandClient, ShortReadEndsTheExchange) {
    // The console falls silent part way through the first block of a download.
    start("silent_after 200\n");
    std::vector<uint8_t> buffer(4096);
    std::string printed;
    EXPECT_FALSE(run(CMD_DOWNLOAD, buffer.data(), 0x80010000, 4096, &printed));
    const auto calls = command_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().op, "read");
    EXPECT_LT(calls.back().result, calls.back().asked);
    // Nothing was written after the frame.
    EXPECT_EQ(call_sizes(calls, "write"), std::vector<int>{10});
}

// A phase that fails gives back, when asked, what the console sent since the last block
// that held: the next reads bring it again, and then the console's silence.
TEST_F(CommandClient, AFailedPhaseGivesBackWhatNoBlockConfirmed) {
    const auto payload = test_pattern(4096, 5);
    std::vector<uint8_t> image(2 * 1024 * 1024);
    std::copy(payload.begin(), payload.end(), image.begin() + 0x10000);
    for (bool give_back : {true, false}) {
        console.write("ram.bin", image);
        // "G", the first block and its CRC, then 100 bytes of the second block.
        start("latency_ms 0\nsilent_after 2150\n");
        // The console goes silent on purpose, so a short timeout keeps the waits below brief. It
        // is set after start() because that makes a new link.
        link->timeout_ms = 50;
        command_frame frame;
        build_frame(frame, CMD_DOWNLOAD, 0x80010000, 4096);
        uint8_t answer = 0;
        // receive_blocks covers only the data phase, so the frame and its answer are exchanged by
        // hand first.
        ASSERT_TRUE(link_write(*link, frame, FRAME_SIZE) && link_read_byte(*link, &answer));
        ASSERT_EQ(answer, REPLY_GOOD);
        block_policy policy{false, -1};
        policy.give_back = give_back;
        std::vector<uint8_t> received(4096);
        EXPECT_FALSE(receive_blocks(*link, 4096, store_block, received.data(), policy));
        // Only the first block arrived whole with its CRC; the 100 bytes of the second do not
        // count as confirmed.
        EXPECT_EQ(policy.confirmed, 2048u);
        std::vector<uint8_t> again(100);
        // The console sends nothing more, so these 100 bytes can only be the ones the failed phase
        // had already taken. Without give_back they are gone and the read fails.
        EXPECT_EQ(link_read(*link, again.data(), 100), give_back);
        if (give_back) {
            // They start at 2048, the first byte no block confirmed, so the confirmed block is not
            // handed out twice.
            EXPECT_EQ(again, slice(payload, 2048, 100));
        }
        uint8_t more = 0;
        // Zero means that no byte came: exactly 100 were given back, and no more.
        EXPECT_EQ(link_poll(*link, &more), 0);
        stop();
    }
}

// The first write is the frame, so the second is the first piece of data. The reads are the accept
// byte and then one CRC for each block, so a third read needs the two blocks that 4096 bytes make.
TEST_F(CommandClient, FailedWriteOrReadEndsTheExchange) {
    for (const char *scenario : {"write_fails 2\n", "read_fails 3\n"}) {
        start(scenario);
        auto payload = test_pattern(4096);
        std::string printed;
        EXPECT_FALSE(run(CMD_UPLOAD, payload.data(), 0x80010000, 4096, &printed)) << scenario;
        const auto calls = command_calls();
        ASSERT_FALSE(calls.empty());
        // The failed call must be the last one in the log: it is not tried again and no verdict
        // follows it.
        EXPECT_LT(calls.back().result, 0) << scenario;
        stop();
    }
}

} // namespace
