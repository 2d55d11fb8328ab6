// The monitor and the adapter, driven the way ferrule drives them: through the stand-in's
// ftdi_* functions, with the scenario and state files in a scratch directory.
#include "console_state.h"
#include "crc8.h"
#include "frame.h"
#include "line_log.h"
#include "test_host.h"
#include "vconsole/standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using vctest::ByteVec;
using vctest::TestHost;

class Standin : public ::testing::Test {
  protected:
    vctest::ScratchDir dir;
    // Runs even when an ASSERT has ended the test early, and before dir is destroyed, because
    // members outlive TearDown.
    void TearDown() override { vconsole_standin_reset(nullptr); }
};

TEST_F(Standin, UploadThenDownloadRoundTripsThroughRamAndItsFile) {
    dir.start("latency_ms 0");
    TestHost host;
    ASSERT_TRUE(host.opened());
    const ByteVec data = vctest::pattern(5000, 1); // blocks of 2048, 2048, 904
    ASSERT_EQ(host.command('U', 0x80010000, 5000), 'G');
    // send_data returns the block number of each try whose CRC did not match, so an empty result
    // means that every block passed at its first try.
    EXPECT_TRUE(host.send_data(data).empty());
    // KSEG1 and KUSEG see the same RAM as KSEG0.
    ASSERT_EQ(host.command('D', 0xA0010000, 5000), 'G');
    EXPECT_EQ(host.receive_data(5000), data);
    // The last ten bytes through KUSEG: 4990 is 0x137e, hence the address 0001137e in the log
    // below.
    EXPECT_EQ(host.command('D', 0x00010000 + 4990, 10), 'G');
    EXPECT_EQ(host.receive_data(10), ByteVec(data.end() - 10, data.end()));

    // The log keeps addresses as the host sent them, not reduced to a RAM offset, and lengths in
    // hex: 5000 is 00001388.
    EXPECT_EQ(dir.read("events.log"), "frame U 80010000 00001388 G\n"
                                      "frame D a0010000 00001388 G\n"
                                      "frame D 0001137e 0000000a G\n");
    const std::string ram = dir.read("ram.bin");
    ASSERT_EQ(ram.size(), vconsole::ram_size);
    // The image starts at the bottom of RAM, so address 0x80010000 is found at offset 0x10000.
    EXPECT_EQ(ByteVec(ram.begin() + 0x10000, ram.begin() + 0x10000 + 5000), data);
    EXPECT_FALSE(dir.exists("vram.bin")); // never changed, so never written
}

TEST_F(Standin, DownloadSeesVramWindowRamMirrorsAndNothingElse) {
    // The window maps VRAM row by row, 1024 pixels of two bytes each. Pixel (1023,511) is
    // therefore at 2 * (1024 * 511 + 1023) = 1048574, the last two bytes of 1 MiB.
    const struct {
        const char *scenario;
        std::uint32_t upload_at; // 0: no upload
        std::uint32_t download_at;
        ByteVec expected;
    } cases[] = {
        // Pixels (0,0) red and (1,0) white of the test picture, little-endian.
        {"", 0, 0x80020000, {0x1F, 0x00, 0xFF, 0x7F}},
        // Pixel (1023,511), the last of VRAM.
        {"", 0, 0x80020000 + 2 * (1024 * 511 + 1023), {0xFF, 0x7F}},
        // The window covers KSEG0 only: the same RAM through KSEG1 is RAM.
        {"", 0x80020000, 0xA0020000, {1, 2, 3, 4}},
        {"vram_window off", 0x80020000, 0x80020000, {1, 2, 3, 4}},
        // Past the end of RAM: writes vanish, reads give zeros.
        {"", 0x80200000, 0x80200000, {0, 0, 0, 0}},
        {"", 0x1F800000, 0x1F800000, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        // The address is printed in decimal: 0x80020000 shows as 2147614720.
        SCOPED_TRACE(c.scenario + std::string(" at ") + std::to_string(c.download_at));
        // A new directory per case keeps bytes uploaded by an earlier case out of this one's RAM.
        vctest::ScratchDir fresh;
        fresh.start(std::string("latency_ms 0\n") + c.scenario);
        TestHost host;
        if (c.upload_at != 0) {
            const ByteVec data = {1, 2, 3, 4};
            ASSERT_EQ(host.command('U', c.upload_at, 4), 'G');
            host.send_data(data);
        }
        ASSERT_EQ(host.command('D', c.download_at, static_cast<std::uint32_t>(c.expected.size())),
                  'G');
        EXPECT_EQ(host.receive_data(static_cast<std::uint32_t>(c.expected.size())), c.expected);
    }
}

TEST_F(Standin, DamageIsCountedOverBlocksResendsIncluded) {
    // The numbers in a scenario count tries, not positions in the data. With 2 and 3 damaged,
    // block 1 is try 1, block 2 fails as try 2 and again as try 3, which gives {2, 2}. With 1 and
    // 3, block 1 fails, passes as try 2, and block 2 fails as try 3, which gives {1, 2}.
    const struct {
        const char *scenario;
        char command;              // 'U' (damage_to_console) or 'D' (damage_to_host)
        std::vector<unsigned> bad; // block of each try whose CRC did not match
    } cases[] = {
        {"damage_to_host 2", 'D', {2}},
        {"damage_to_host 2\ndamage_to_host 3", 'D', {2, 2}},
        {"damage_to_host 1\ndamage_to_host 3", 'D', {1, 2}},
        {"damage_to_host every", 'D', {1, 1, 1, 1}},
        {"damage_to_console 1", 'U', {1}},
        {"damage_to_console 1\ndamage_to_console 3", 'U', {1, 2}},
        {"damage_to_console 4", 'U', {}}, // there are only three blocks
        {"damage_to_console every", 'U', {1, 1, 1, 1}},
    };
    const ByteVec data = vctest::pattern(5000, 2);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        vctest::ScratchDir fresh;
        std::string ram(vconsole::ram_size, '\0');
        std::copy(data.begin(), data.end(), ram.begin() + 0x10000);
        // RAM is filled through its file before the start, so that a download has data to send
        // without an upload first.
        fresh.write("ram.bin", ram);
        fresh.start(std::string("latency_ms 0\n") + c.scenario);
        TestHost host;
        std::vector<unsigned> bad;
        if (c.command == 'U') {
            ASSERT_EQ(host.command('U', 0x80010000, 5000), 'G');
            bad = host.send_data(data);
        } else {
            ASSERT_EQ(host.command('D', 0x80010000, 5000), 'G');
            const ByteVec got = host.receive_data(5000, &bad);
            // Four bad tries of one block end the transfer, as in the "every" cases, and what was
            // received is then not the whole data.
            if (bad.size() < 4) {
                EXPECT_EQ(got, data);
            }
        }
        EXPECT_EQ(bad, c.bad);
    }
}

// The console answers the CRC of what it got, which is the host's, so the host says
// 'N' and two wrong bytes are stored; damage_to_console wins where both name a block.
TEST_F(Standin, DamageKeepingTheCrcIsStoredUnseen) {
    const struct {
        const char *scenario;
        std::vector<unsigned> changed_blocks; // 1-based, of the three
        // In the third case both keys name try 1. The CRC mismatch wins, so block 1 is listed here
        // and sent again; the resend is try 2, which damage_keeps_crc changes unseen. Block 1 thus
        // appears in both lists and block 2 in neither.
        std::vector<unsigned> bad;            // tries whose CRC came back wrong
    } cases[] = {
        {"damage_keeps_crc 2", {2}, {}},
        {"damage_keeps_crc 1\ndamage_keeps_crc 3", {1, 3}, {}},
        {"damage_to_console 1\ndamage_keeps_crc 1\ndamage_keeps_crc 2", {1}, {1}},
        {"damage_keeps_crc 4", {}, {}},
    };
    const ByteVec data = vctest::pattern(5000, 3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        vctest::ScratchDir fresh;
        fresh.start(std::string("latency_ms 0\n") + c.scenario);
        TestHost host;
        ASSERT_EQ(host.command('U', 0x80010000, 5000), 'G');
        EXPECT_EQ(host.send_data(data), c.bad);
        const std::string ram = fresh.read("ram.bin");
        ASSERT_EQ(ram.size(), vconsole::ram_size);
        for (unsigned block = 1; block <= 3; ++block) {
            std::size_t differ = 0;
            // The third block has 904 bytes, so its end is capped at 5000 to stay inside data.
            for (std::size_t i = (block - 1) * 2048; i < std::min<std::size_t>(block * 2048, 5000);
                 ++i)
                differ += static_cast<std::uint8_t>(ram[0x10000 + i]) != data[i] ? 1 : 0;
            const bool changed = std::find(c.changed_blocks.begin(), c.changed_blocks.end(),
                                           block) != c.changed_blocks.end();
            // Two bytes must differ because a CRC-8 notices any change confined to a single byte;
            // the second change is what brings the CRC back to its old value.
            EXPECT_EQ(differ, changed ? 2u : 0u) << "block " << block;
        }
    }
}

TEST_F(Standin, DamageToHostFlipsTheMiddleByteAndKeepsTheTrueCrc) {
    dir.start("latency_ms 0\ndamage_to_host 1");
    TestHost host;
    const ByteVec data = {10, 20, 30, 40, 50};
    ASSERT_EQ(host.command('U', 0x80001000, 5), 'G');
    host.send_data(data);
    ASSERT_EQ(host.command('D', 0x80001000, 5), 'G');
    ByteVec damaged = data;
    // The middle of five bytes is index 2, where 30 becomes 225.
    damaged[2] ^= 0xFF;
    // The CRC is taken over the undamaged data, and that is how the host can notice the flipped
    // byte.
    damaged.push_back(vconsole::crc8(data));
    EXPECT_EQ(host.read(6), damaged);
    // 'A' asks for the same block again. The resend is try 2, which the scenario does not name, so
    // it arrives intact.
    host.write_byte('A');
    ByteVec again = data;
    again.push_back(vconsole::crc8(data));
    EXPECT_EQ(host.read(6), again);
}

TEST_F(Standin, RefusedFramesGetTheirByteAndAreNotCarriedOut) {
    const struct {
        const char *scenario;
        std::vector<std::uint8_t> answers; // to R, U, D
        const char *events;
    } cases[] = {
        {"", {'G', 'G', 'G'}, "frame U 80010000 00000004 G\nframe D 80010000 00000004 G\n"},
        {"refuse_frame 2",
         {'G', 'B', 'G'},
         "frame U 80010000 00000004 B\nframe D 80010000 00000004 G\n"},
        {"refuse_frame 1 0x5a",
         {'Z', 'G', 'G'},
         "frame U 80010000 00000004 G\nframe D 80010000 00000004 G\n"},
        {"refuse_frame 3 N\nrefuse_frame 2 0x00",
         {'G', 0x00, 'N'},
         "frame U 80010000 00000004 0x00\nframe D 80010000 00000004 N\n"},
    };
    const ByteVec data = {9, 8, 7, 6};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        vctest::ScratchDir fresh;
        fresh.start(std::string("latency_ms 0\n") + c.scenario);
        TestHost host;
        const std::uint8_t reset = host.command('R', 0, 0);
        EXPECT_EQ(reset, c.answers[0]);
        const std::uint8_t upload = host.command('U', 0x80010000, 4);
        EXPECT_EQ(upload, c.answers[1]);
        // A refused upload has no data phase, so the data must stay unsent; the console would
        // otherwise meet these bytes while waiting for a frame.
        if (upload == 'G') host.send_data(data);
        const std::uint8_t download = host.command('D', 0x80010000, 4);
        EXPECT_EQ(download, c.answers[2]);
        if (download == 'G') {
            // After a refused upload the download still succeeds but finds the zeros of untouched
            // RAM.
            EXPECT_EQ(host.receive_data(4), upload == 'G' ? data : ByteVec(4, 0));
        }
        const std::string events = fresh.read("events.log");
        // An accepted reset adds a restart line, a refused one does not. The answer is appended as
        // a character, which fits 'Z'; an unprintable answer such as 0x00 is logged in hex, as the
        // table shows.
        const std::string first =
            reset == 'G'
                ? "frame R 00000000 00000000 G\nrestart\n"
                : "frame R 00000000 00000000 " + std::string(1, static_cast<char>(reset)) + "\n";
        EXPECT_EQ(events, first + c.events);
    }
}

TEST_F(Standin, BadFramesAndOddCommandsAreAnsweredB) {
    dir.start("latency_ms 0");
    TestHost host;
    vconsole::Frame frame = vconsole::encode_frame('U', 0x80010000, 4);
    // Byte 9 is the CRC, the last of the frame's ten bytes, so command and arguments are intact
    // and the check alone fails.
    frame[9] ^= 1;
    host.write(frame);
    EXPECT_EQ(host.read(1), ByteVec{'B'});
    EXPECT_EQ(host.command('Q', 1, 2), 'B');
    // One byte short of the 60-byte header that other tests send with success.
    EXPECT_EQ(host.command('E', 0, 59), 'B');
    EXPECT_EQ(host.command('F', 0x80010000, 4097), 'B');
    // A frame with a wrong CRC is logged as raw bytes, since its fields cannot be relied on; the
    // others are decoded first and refused for their content.
    EXPECT_EQ(dir.read("events.log"), "bad_frame " + vconsole::hex_bytes(frame) + "\n" +
                                          "frame Q 00000001 00000002 B\n"
                                          "frame E 00000000 0000003b B\n"
                                          "frame F 80010000 00001001 B\n");
}

TEST_F(Standin, ConsoleFallsSilentAfterItsByteBudget) {
    dir.start("latency_ms 0\nsilent_after 5\nwire_log on");
    TestHost host;
    ASSERT_EQ(host.command('D', 0x80010000, 16), 'G');
    // The answer 'G' counts against the budget too: one byte for it and four of data make five.
    EXPECT_EQ(host.read(64), ByteVec(4, 0));
    EXPECT_EQ(host.read(64), ByteVec{});
    const std::string wire = dir.read("wire.log");
    // TestHost::read asks again for what is still due, 64 - 4 = 60, and gives up after three empty
    // reads. The final line belongs to the second read call.
    EXPECT_NE(wire.find("read 1 1 47\nread 64 4 00000000\nread 60 0\nread 60 0\nread 60 0\n"
                        "read 64 0\n"),
              std::string::npos)
        << wire;
}

TEST_F(Standin, WireLogHasOneLinePerCall) {
    dir.start("latency_ms 0\nwire_log on");
    {
        // The inner scope destroys the host before the log is read; without it the close and free
        // lines would not be there yet.
        TestHost host;
        ASSERT_EQ(host.command('R', 0, 0), 'G');
        unsigned char buffer[64];
        EXPECT_EQ(ftdi_read_data(host.ctx(), buffer, 64), 0);
        EXPECT_EQ(ftdi_tcioflush(host.ctx()), 0);
    }
    // A write line gives the size asked for, the result and the bytes: 52 is 'R', then come two
    // zero 32-bit arguments and the CRC.
    EXPECT_EQ(dir.read("wire.log"), "new\n"
                                    "open 0\n"
                                    "write 10 10 5200000000000000009b\n"
                                    "read 1 1 47\n"
                                    "read 64 0\n"
                                    "flush 0\n"
                                    "close 0\n"
                                    "free\n");
}

TEST_F(Standin, FlushDropsWhatTheConsoleHadQueued) {
    dir.start("latency_ms 0");
    TestHost host;
    ASSERT_EQ(host.command('D', 0x80010000, 100), 'G');
    // Takes 10 of the 101 bytes due, 100 of data and one CRC, so there is something left for the
    // flush to drop.
    EXPECT_EQ(host.read(10).size(), 10u);
    EXPECT_EQ(ftdi_tcioflush(host.ctx()), 0);
    EXPECT_EQ(host.read(10).size(), 0u);
}

// read_closed makes the same call as read; the separate name marks the table entries where the
// adapter is not open.
enum class Op { open, close, write, read, read_closed };

TEST_F(Standin, AdapterCallsFailAsScriptedWithLibftdiCodesAndTexts) {
    // Failures are counted per kind of call. A close that fails still leaves the adapter closed,
    // as the -666 after it shows, and does not touch the error text. A successful read or write
    // leaves an older error text in place, while a successful open resets it to "all fine".
    const struct {
        const char *scenario;
        std::vector<Op> ops;
        std::vector<int> results;
        const char *last_error;
    } cases[] = {
        {"", {Op::open}, {0}, "all fine"},
        {"adapter absent", {Op::open, Op::open}, {-3, -3}, "device not found"},
        {"open_fails 1", {Op::open, Op::open}, {-3, 0}, "all fine"},
        {"open_fails 1 -8", {Op::open}, {-8}, "inappropriate permissions on device!"},
        {"open_fails 1 -4", {Op::open}, {-4}, "libusb_open() failed"},
        {"open_fails 2 -5",
         {Op::open, Op::close, Op::open},
         {0, 0, -5},
         "unable to claim usb device. Make sure the default FTDI driver is not in use"},
        {"close_fails 2",
         {Op::open, Op::close, Op::open, Op::close, Op::read_closed},
         {0, 0, 0, -1, -666},
         "USB device unavailable"},
        {"close_fails 1", {Op::open, Op::close}, {0, -1}, "all fine"},
        {"write_fails 2",
         {Op::open, Op::write, Op::write, Op::write},
         {0, 1, -1, 1},
         "usb bulk write failed"},
        {"read_fails 1", {Op::open, Op::read, Op::read}, {0, -1, 0}, "usb bulk read failed"},
        {"read_fails 2 -4", {Op::open, Op::read, Op::read}, {0, 0, -4}, "usb bulk read failed"},
        {"", {Op::read_closed}, {-666}, "USB device unavailable"},
        {"", {Op::open, Op::close, Op::write}, {0, 0, -666}, "USB device unavailable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        // Starting again in the same directory begins the call counts anew, so "open_fails 1"
        // means the first open of its own case.
        dir.start(std::string("latency_ms 0\n") + c.scenario);
        ftdi_context *ctx = ftdi_new();
        ASSERT_NE(ctx, nullptr);
        std::vector<int> results;
        for (Op op : c.ops) {
            unsigned char byte = 0x55;
            switch (op) {
            case Op::open:
                results.push_back(ftdi_usb_open(ctx, 0x0403, 0x6001));
                break;
            case Op::close:
                results.push_back(ftdi_usb_close(ctx));
                break;
            case Op::write:
                results.push_back(ftdi_write_data(ctx, &byte, 1));
                break;
            case Op::read:
            case Op::read_closed:
                results.push_back(ftdi_read_data(ctx, &byte, 1));
                break;
            }
        }
        EXPECT_EQ(results, c.results);
        // The text is fetched through the context, so it has to be compared before ftdi_free.
        EXPECT_STREQ(ftdi_get_error_string(ctx), c.last_error);
        ftdi_free(ctx);
    }
}

// libftdi1 1.5 checks the value, then the device, then sends the request; the value
// set holds across a close and an open, until the adapter is unplugged.
TEST_F(Standin, LatencyTimerCallsGiveLibftdisCodesAndTexts) {
    // The failure number counts settings that reach the device. "set 5" on a closed adapter and
    // the out-of-range "set 0" do not count, the later "set 5" is 1, and "set 9" is 2 and fails;
    // the get between them does not count either.
    dir.start("latency_ms 0\nwire_log on\nlatency_fails 2");
    ftdi_context *ctx = ftdi_new();
    unsigned char value = 0;
    const struct {
        // A step is a word and, after one space, a number: the value to set, or for get the value
        // expected back. A bare "get" checks no value.
        const char *step;
        int result;
        const char *error;
    } steps[] = {
        {"set 5", -3, "USB device unavailable"},
        {"get", -2, "USB device unavailable"},
        {"open", 0, "all fine"},
        {"set 0", -1, "latency out of range. Only valid for 1-255"},
        {"set 5", 0, "latency out of range. Only valid for 1-255"},
        {"close", 0, "latency out of range. Only valid for 1-255"},
        {"open", 0, "all fine"},
        {"get 5", 0, "all fine"},
        {"set 9", -2, "unable to set latency timer"},
        {"get 5", 0, "unable to set latency timer"},
        {"set 255", 0, "unable to set latency timer"},
        {"get 255", 0, "unable to set latency timer"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        const std::string step = s.step;
        int result = 0;
        if (step == "open") {
            result = ftdi_usb_open(ctx, 0x0403, 0x6001);
        } else if (step == "close") {
            result = ftdi_usb_close(ctx);
        } else if (step.rfind("set ", 0) == 0) {
            result =
                ftdi_set_latency_timer(ctx, static_cast<unsigned char>(std::stoi(step.substr(4))));
        } else {
            // Clearing the value first keeps a get that writes nothing from passing on what the
            // previous one left.
            value = 0;
            result = ftdi_get_latency_timer(ctx, &value);
            if (step != "get") {
                EXPECT_EQ(value, std::stoi(step.substr(4)));
            }
        }
        EXPECT_EQ(result, s.result);
        EXPECT_STREQ(ftdi_get_error_string(ctx), s.error);
    }
    ftdi_free(ctx);
    // Reading the timer leaves no line in the log. The context is freed while still open, and that
    // logs free without a close before it.
    EXPECT_EQ(dir.read("wire.log"), "new\nlatency 5 -3\nopen 0\nlatency 0 -1\nlatency 5 0\n"
                                    "close 0\nopen 0\nlatency 9 -2\nlatency 255 0\nfree\n");
}

// A read that finds nothing comes back empty once the latency the host set has passed.
TEST_F(Standin, TheLatencySetIsHowLongAnEmptyReadWaits) {
    dir.start("latency_ms 0");
    TestHost host;
    // Overrides the scenario's 0, so the wait measured below can come just from this call.
    ASSERT_EQ(ftdi_set_latency_timer(host.ctx(), 150), 0);
    unsigned char byte = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ftdi_read_data(host.ctx(), &byte, 1), 0);
    // There is a lower bound and no upper one, so a busy machine cannot make the test fail.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

// A slow console: until its delay has passed since the host's last bytes, reads come
// back empty (each after the latency); then its answer is there.
TEST_F(Standin, ASlowConsolesAnswerComesAfterItsDelay) {
    dir.start("latency_ms 10\nanswer_delay_ms 1000\nwire_log on");
    TestHost host;
    const vconsole::Frame frame = vconsole::encode_frame('R', 0, 0);
    // The clock starts before the write, so the time measured includes the whole delay, which runs
    // from the host's last bytes.
    const auto start = std::chrono::steady_clock::now();
    host.write(frame);
    unsigned char byte = 0;
    int empty = 0;
    // With 10 ms per empty read about a hundred are expected; the limit of 1000 ends the loop if
    // no answer comes. When the loop ends on a successful read, byte holds the answer.
    while (ftdi_read_data(host.ctx(), &byte, 1) == 0 && empty < 1000)
        ++empty;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_GE(empty, 1);
    EXPECT_EQ(byte, 'G');
    // Every read is logged, the empty ones too; the answer is the last.
    const std::string wire = dir.read("wire.log");
    EXPECT_NE(wire.find("write 10 10 5200000000000000009b\nread 1 0\n"), std::string::npos) << wire;
    EXPECT_NE(wire.find("read 1 0\nread 1 1 47\n"), std::string::npos) << wire;
}

TEST_F(Standin, OtherIdsAndASecondContextFindNoFreeAdapter) {
    dir.start("latency_ms 0");
    TestHost first;
    ASSERT_TRUE(first.opened());
    ftdi_context *second = ftdi_new();
    // An unknown product id matches no device and gives -3. The right id finds the adapter, but
    // the first context has claimed it, hence -5.
    EXPECT_EQ(ftdi_usb_open(second, 0x0403, 0x6010), -3);
    EXPECT_EQ(ftdi_usb_open(second, 0x0403, 0x6001), -5);
    // The failed attempts must not disturb the context that holds the adapter.
    EXPECT_EQ(first.command('R', 0, 0), 'G');
    ftdi_free(second);
}

TEST_F(Standin, StateSurvivesARestartOfTheStandin) {
    dir.start("latency_ms 0");
    const ByteVec data = vctest::pattern(3000, 3);
    ByteVec header(60, 0);
    header[8] = 0x00;
    header[9] = 0x00;
    header[10] = 0x01;
    header[11] = 0x80; // load 0x80010000
    {
        TestHost host;
        ASSERT_EQ(host.command('U', 0x80010000, 3000), 'G');
        host.send_data(data);
        // Flash is filled from RAM, so the upload has to come first. A count of 2 writes 256
        // bytes, which makes a unit 128 bytes.
        ASSERT_EQ(host.command('F', 0x80010000, 2), 'G');
        ASSERT_EQ(host.command('E', 0, 60), 'G');
        host.send_data(header);
    }
    EXPECT_EQ(dir.read("events.log"), "frame U 80010000 00000bb8 G\n"
                                      "frame F 80010000 00000002 G\n"
                                      "flash 80010000 2\n"
                                      "frame E 00000000 0000003c G\n"
                                      "exec 80010000\n");
    const std::string flash = dir.read("flash.bin");
    ASSERT_EQ(flash.size(), vconsole::flash_size);
    EXPECT_EQ(ByteVec(flash.begin(), flash.begin() + 256),
              ByteVec(data.begin(), data.begin() + 256));
    // The part that was not written reads as 0xFF, not as zeros.
    EXPECT_EQ(flash.substr(256), std::string(vconsole::flash_size - 256, '\xFF'));
    EXPECT_EQ(vctest::bytes_of(dir.read("exec_header.bin")), header);

    // The same directory is used again and nothing is uploaded, so the data can come just from the
    // files of the first run.
    dir.start("latency_ms 0"); // as if ferrule ran again
    TestHost host;
    ASSERT_EQ(host.command('D', 0x80010000, 3000), 'G');
    EXPECT_EQ(host.receive_data(3000), data);
}

} // namespace
