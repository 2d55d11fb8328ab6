// The emulated FT232R on its own, without umockdev or libusb: when its packets go, on the
// steady clock (passed in, so nothing here waits) and on the modeled clock.
#include "adapter.h"
#include "crc8.h"
#include "frame.h"
#include "ft232r.h"
#include "monitor.h"
#include "program.h"
#include "scenario.h"
#include "wire_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace std::chrono_literals;
using vconsole::Nanos;
using vconsole::usb::Clock;
using vconsole::usb::Completion;
using vconsole::usb::InTransfer;
using vconsole::usb::Timing;
using Bytes = std::vector<std::uint8_t>;

// The model's defaults, as its documentation gives them.
constexpr Nanos ms = 1000000;
constexpr Nanos slot = ms / 19; // a packet's share of a 1 ms frame
constexpr Nanos turnaround = 125000;
constexpr Nanos byte_time = 1000; // 1 MB/s
constexpr Nanos answer = 50000;
constexpr Nanos check = 600000;

// FTDI vendor requests.
constexpr std::uint8_t set_latency_timer = 0x09;
constexpr std::uint8_t get_latency_timer = 0x0A;

// A chip and the console behind it, built from scenario and program text, with the wire
// log in a scratch directory.
class Rig {
  public:
    explicit Rig(const std::string &scenario_text, Timing timing = Timing::hardware,
                 std::chrono::milliseconds delay = 0ms, const std::string &program_text = "")
        : dir_(make_dir()), scenario_(parse(scenario_text + "\nwire_log on\n", dir_)),
          program_(parse_program(program_text)), wire_(dir_ + "/wire.log"),
          monitor_(scenario_, program_, ""), adapter_(scenario_, &monitor_, wire_),
          chip(adapter_, scenario_, timing, delay) {
        EXPECT_EQ(chip.claim(), 0);
    }
    ~Rig() { std::filesystem::remove_all(dir_); }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    void write(const Bytes &bytes, Clock::time_point at = {}) {
        EXPECT_EQ(chip.bulk_out(bytes, at).status, 0);
    }
    void command(std::uint8_t code, std::uint32_t f1, std::uint32_t f2, Clock::time_point at = {}) {
        const vconsole::Frame frame = vconsole::encode_frame(code, f1, f2);
        write(Bytes(frame.begin(), frame.end()), at);
    }
    // A bulk IN transfer of libftdi1's size on the modeled clock, which ends it at once.
    InTransfer read(std::size_t capacity = 4096) {
        InTransfer in;
        in.capacity = capacity;
        Completion done;
        EXPECT_TRUE(chip.fill(in, {}, done));
        EXPECT_EQ(done.length, in.bytes.size());
        return in;
    }
    // A control request without a data stage, or with one byte coming back.
    Completion control(std::uint8_t request, std::uint16_t value, bool device_to_host,
                       std::uint8_t *answer_byte = nullptr) {
        Bytes transfer = {static_cast<std::uint8_t>(device_to_host ? 0xC0 : 0x40),
                          request,
                          static_cast<std::uint8_t>(value),
                          static_cast<std::uint8_t>(value >> 8),
                          0,
                          0,
                          static_cast<std::uint8_t>(device_to_host ? 1 : 0),
                          0,
                          0};
        std::span<std::uint8_t> setup_and_data(transfer);
        const Completion done =
            chip.control(device_to_host ? setup_and_data : setup_and_data.first(8));
        if (answer_byte != nullptr) *answer_byte = transfer[8];
        return done;
    }
    std::string wire_log() const {
        std::ifstream in(dir_ + "/wire.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    static std::string make_dir() {
        std::string name = (std::filesystem::temp_directory_path() / "ft232r-test-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        return name;
    }
    static vconsole::Scenario parse(const std::string &text, const std::string &dir) {
        std::vector<std::string> warnings;
        vconsole::Scenario scenario = vconsole::parse_scenario(text, dir, warnings);
        EXPECT_TRUE(warnings.empty()) << text;
        return scenario;
    }
    static vconsole::Program parse_program(const std::string &text) {
        std::vector<std::string> warnings;
        vconsole::Program program = vconsole::parse_program(text, warnings);
        EXPECT_TRUE(warnings.empty()) << text;
        return program;
    }

    std::string dir_;
    vconsole::Scenario scenario_;
    vconsole::Program program_;
    vconsole::WireLog wire_;
    vconsole::Monitor monitor_;
    vconsole::Adapter adapter_;

  public:
    vconsole::usb::Ft232r chip;
};

// The sizes of the packets in a transfer, status bytes included.
std::vector<std::size_t> packets(const InTransfer &in) {
    std::vector<std::size_t> sizes;
    for (std::size_t at = 0; at < in.bytes.size(); at += 64)
        sizes.push_back(std::min<std::size_t>(64, in.bytes.size() - at));
    return sizes;
}

std::vector<std::size_t> whole_packets_then(std::size_t count, std::size_t last) {
    std::vector<std::size_t> sizes(count, 64);
    sizes.push_back(last);
    return sizes;
}

// On the steady clock: 62 waiting bytes go at once, fewer when the latency timer runs
// out; with `packets eager`, as soon as the console has said them. A transfer ends with
// its first packet that is not whole.
TEST(Ft232rRealTime, PartFilledPacketsWaitForTheLatencyTimer) {
    const struct {
        std::uint32_t count; // a download of this many bytes: 'G', the bytes, the CRC
        bool eager;
        bool done_at_once;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {8, false, false, {12}},        {8, true, true, {12}},
        {60, false, false, {64, 2}}, // one whole packet, then the status when the timer runs out
        {60, true, false, {64, 2}},     {128, false, false, {64, 64, 8}},
        {128, true, true, {64, 64, 8}},
    };
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.eager ? " eager" : " timer"));
        Rig rig(c.eager ? "packets eager" : "packets timer", Timing::real);
        // The timer ran out long ago: the first transfer gets the status alone, at once.
        InTransfer idle;
        idle.capacity = 4096;
        Completion done;
        ASSERT_TRUE(rig.chip.fill(idle, t0, done));
        EXPECT_EQ(packets(idle), std::vector<std::size_t>{2});

        rig.command('D', 0x80010000, c.count, t0);
        InTransfer in;
        in.capacity = 4096;
        EXPECT_EQ(rig.chip.fill(in, t0, done), c.done_at_once);
        if (!c.done_at_once) {
            EXPECT_FALSE(rig.chip.fill(in, t0 + 16ms - 1ns, done));
            ASSERT_TRUE(rig.chip.fill(in, t0 + 16ms, done));
        }
        EXPECT_EQ(done.length, in.bytes.size());
        EXPECT_EQ(packets(in), c.sizes);
    }
}

// The timer counts from the last packet the chip sent, whichever transfer it went in.
TEST(Ft232rRealTime, TheTimerRunsFromTheLastPacketSent) {
    Rig rig("", Timing::real);
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    Completion done;
    InTransfer idle;
    idle.capacity = 4096;
    ASSERT_TRUE(rig.chip.fill(idle, t0, done)); // status at t0

    rig.command('D', 0x80010000, 1, t0 + 10ms);
    InTransfer late;
    late.capacity = 4096;
    EXPECT_FALSE(rig.chip.fill(late, t0 + 10ms, done));
    EXPECT_FALSE(rig.chip.fill(late, t0 + 15ms, done));
    ASSERT_TRUE(rig.chip.fill(late, t0 + 16ms, done));
    const Bytes zero{0};
    EXPECT_EQ(late.data, (Bytes{'G', 0, vconsole::crc8(zero)}));

    // Long after the last packet, a part-filled one goes at once.
    rig.write(Bytes{'N'}, t0 + 50ms);
    rig.command('D', 0x80010000, 1, t0 + 50ms);
    InTransfer prompt;
    prompt.capacity = 4096;
    ASSERT_TRUE(rig.chip.fill(prompt, t0 + 50ms, done));
    EXPECT_EQ(packets(prompt), std::vector<std::size_t>{5});
}

// The host's latency timer request takes effect at once, is logged, and holds across a
// close and an open; a scripted failure stalls it and leaves the timer as it was.
TEST(Ft232rRealTime, LatencyRequestsSetTheTimerUntilUnplugged) {
    Rig rig("latency_fails 2", Timing::real);
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    EXPECT_EQ(rig.control(set_latency_timer, 5, false).status, 0);
    EXPECT_EQ(rig.chip.release(), 0);
    ASSERT_EQ(rig.chip.claim(), 0);
    std::uint8_t value = 0;
    EXPECT_EQ(rig.control(get_latency_timer, 0, true, &value).length, 1u);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(rig.control(set_latency_timer, 7, false).status, -EPIPE);
    EXPECT_EQ(rig.control(get_latency_timer, 0, true, &value).length, 1u);
    EXPECT_EQ(value, 5);

    Completion done;
    InTransfer idle;
    idle.capacity = 4096;
    ASSERT_TRUE(rig.chip.fill(idle, t0, done));
    InTransfer in;
    in.capacity = 4096;
    EXPECT_FALSE(rig.chip.fill(in, t0 + 5ms - 1ns, done));
    EXPECT_TRUE(rig.chip.fill(in, t0 + 5ms, done));
    EXPECT_EQ(rig.wire_log(), "open 0\nlatency 5 0\nclose 0\nopen 0\nlatency 7 -2\n"
                              "read 3968 0\nread 3968 0\n");
}

// A reset frame and its answer on the modeled clock: the frame's packet, the host's
// turnaround, the answer's packet (ready long before it is asked for), the turnaround.
TEST(Ft232rModeled, AFrameAndItsAnswerCostTwoPacketsAndTwoTurnarounds) {
    Rig rig("");
    rig.command('R', 0, 0);
    EXPECT_EQ(rig.chip.modeled_now(), slot + turnaround);
    EXPECT_EQ(rig.read().data, Bytes{'G'});
    // The console took the frame's last byte at slot + 10 byte times and had its answer
    // ready `answer` and a byte time later: before the host asked.
    static_assert(slot + 11 * byte_time + answer < slot + turnaround);
    EXPECT_EQ(rig.chip.modeled_now(), 2 * (slot + turnaround));
}

// Silence: the first transfer after a quiet spell gets the status at once, every later
// one a latency period after the packet before, so that empty reads times the latency is
// the silence the host saw.
TEST(Ft232rModeled, EachEmptyReadAfterTheFirstCostsOneLatencyPeriod) {
    for (const unsigned latency : {1u, 16u, 255u}) {
        SCOPED_TRACE(latency);
        Rig rig("latency_ms " + std::to_string(latency));
        EXPECT_EQ(packets(rig.read()), std::vector<std::size_t>{2});
        EXPECT_EQ(rig.chip.modeled_now(), slot + turnaround);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(packets(rig.read()), std::vector<std::size_t>{2});
        EXPECT_EQ(rig.chip.modeled_now(), 10 * latency * ms + slot + turnaround);
    }
}

// A downloaded block: 'G', 2048 bytes and the CRC are 33 whole packets and a tail of
// four bytes, which waits one latency period (set by the host's request) after the last
// whole packet.
TEST(Ft232rModeled, ABlocksTailWaitsOneLatencyPeriod) {
    const auto download = [](unsigned latency) {
        Rig rig("");
        EXPECT_EQ(rig.control(set_latency_timer, static_cast<std::uint16_t>(latency), false).status,
                  0);
        rig.command('D', 0x80010000, 2048);
        const Nanos frame_sent = rig.chip.modeled_now();
        EXPECT_EQ(packets(rig.read()), whole_packets_then(33, 6));
        return rig.chip.modeled_now() - frame_sent;
    };
    EXPECT_EQ(download(16) - download(5), 11 * ms);
    EXPECT_EQ(download(255) - download(1), 254 * ms);
}

// An uploaded block: the write ends when the last packet finds room in the chip's
// buffer toward the console, which takes a byte per byte time; the CRC comes `check`
// after the block's last byte. By then the timer has run out, so the first read comes
// back empty at once and the CRC comes a latency period later.
TEST(Ft232rModeled, AnUploadedBlocksCrcComesAfterTheConsoleHasCheckedIt) {
    for (const unsigned fifo : {128u, 256u}) {
        SCOPED_TRACE(fifo);
        Rig rig("latency_ms 1\nfifo_to_console " + std::to_string(fifo));
        rig.command('U', 0x80010000, 2048);
        EXPECT_EQ(rig.read().data, Bytes{'G'});
        const Nanos start = rig.chip.modeled_now();
        rig.write(Bytes(2048, 0x5A));
        // The console, slower than the wire, took the first byte a byte time after its
        // packet ended, and each one after it a byte time later.
        const Nanos first_taken = start + slot + byte_time;
        const Nanos last_taken = first_taken + 2047 * byte_time;
        // The last packet (64 bytes) went once the buffer held no more than fifo - 64
        // bytes: when the console took byte 2047 - fifo.
        const Nanos last_packet = first_taken + (2047 - fifo) * byte_time;
        EXPECT_EQ(rig.chip.modeled_now(), last_packet + slot + turnaround);

        const InTransfer empty = rig.read();
        EXPECT_TRUE(empty.data.empty());
        const Nanos status_sent = last_packet + slot + turnaround;
        const Nanos crc_ready = last_taken + check + byte_time;
        const InTransfer crc = rig.read();
        ASSERT_EQ(crc.data.size(), 1u);
        EXPECT_EQ(rig.chip.modeled_now(),
                  std::max(status_sent + ms, crc_ready) + slot + turnaround);
    }
}

// The console reads nothing while it checks a block: the verdict and the next block,
// written right behind the block, wait in the chip (NAKed, not lost) until its CRC byte
// is out, a check and a byte time later than a console that went on reading would take
// them. The chip's buffer is full by then, so the write ends that much later too.
TEST(Ft232rModeled, TheConsoleReadsNothingWhileItChecksABlock) {
    const auto write_end = [](const std::string &scenario) {
        Rig rig("latency_ms 1\n" + scenario);
        rig.command('U', 0x80010000, 4096);
        EXPECT_EQ(rig.read().data, Bytes{'G'});
        Bytes bytes(2048, 0x5A);
        bytes.push_back('N');
        bytes.insert(bytes.end(), 200, 0xA5);
        rig.write(bytes);
        return rig.chip.modeled_now();
    };
    EXPECT_EQ(write_end("") - write_end("console_reads_while_busy on"), check + byte_time);
}

// Whole packets go one to a bus slot (packets_per_frame to a 1 ms frame), or as fast as
// the console fills the chip's buffer toward the host when that is small. The read
// starts once the console has long said everything.
TEST(Ft232rModeled, WholePacketsGoAtTheBusRateOrTheConsolesPace) {
    const struct {
        const char *scenario;
        Nanos slot; // a packet's share of the frame
        Nanos spacing;
    } cases[] = {
        {"console_rate 100000000", slot, slot},
        {"console_rate 100000000\npackets_per_frame 4", ms / 4, ms / 4},
        {"fifo_to_host 1000000", slot, slot},
        // Every packet empties the buffer, which the console fills again at its pace.
        {"fifo_to_host 62", slot, 62 * byte_time},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        Rig rig(c.scenario);
        rig.command('D', 0x80010000, 2048);
        for (int i = 0; i < 12; ++i) // each 2 slots and a turnaround: past the block's end
            rig.control(get_latency_timer, 0, true);
        const Nanos polled = rig.chip.modeled_now();
        const InTransfer in = rig.read();
        ASSERT_EQ(packets(in), whole_packets_then(33, 6));
        const Nanos last_whole = rig.chip.modeled_now() - turnaround - c.slot - 16 * ms;
        EXPECT_EQ(last_whole - polled, 32 * c.spacing);
    }
}

// A slow console: the host sees nothing but empty packets until the delay has passed,
// and as many of them as the delay holds latency periods.
TEST(Ft232rModeled, ASlowConsolesDelayIsWhatTheEmptyReadsAddUpTo) {
    for (const auto delay : {50ms, 500ms, 2000ms}) {
        SCOPED_TRACE(delay.count());
        Rig rig("", Timing::hardware, delay);
        rig.command('R', 0, 0);
        const Nanos sent = rig.chip.modeled_now();
        long empty = 0;
        for (Bytes got; got.empty(); ++empty)
            got = rig.read().data;
        --empty;
        const Nanos delay_ns = delay.count() * ms;
        EXPECT_LE(std::abs(empty * 16 * ms - delay_ns), 16 * ms);
        const Nanos waited = rig.chip.modeled_now() - sent;
        EXPECT_GE(waited, delay_ns);
        EXPECT_LE(waited, delay_ns + 16 * ms + 2 * (slot + turnaround));
    }
}

// A request frame split by a pause in the program goes in two transfers with an empty
// one between; the request then goes on as usual.
TEST(Ft232rModeled, ASplitRequestFrameArrivesInTwoParts) {
    Rig rig("program_starts open", Timing::hardware, 0ms,
            "request I 5 6 split 4\ntext \"after\"\n");
    const vconsole::Frame frame = vconsole::encode_frame('I', 5, 6);
    Bytes first{0x10};
    first.insert(first.end(), frame.begin(), frame.begin() + 4);
    EXPECT_EQ(rig.read().data, first);
    EXPECT_EQ(rig.read().data, Bytes{});
    EXPECT_EQ(rig.read().data, Bytes(frame.begin() + 4, frame.end()));
    // The console waits for the host's answer and its reply before it goes on.
    EXPECT_EQ(rig.read().data, Bytes{});
    rig.write(Bytes{'G', 0, 0, 0, 0});
    EXPECT_EQ(rig.read().data, (Bytes{'a', 'f', 't', 'e', 'r'}));
}

} // namespace
