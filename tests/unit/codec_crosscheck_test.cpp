// The host's CRC-8 and frame codec (src/link) against the virtual console's, which is
// written apart from it on purpose: both must give the same bytes for the same input,
// and both must give the protocol's own known values, kept here and nowhere else.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "link/command_frame.h"
#include "link/crc8.h"
#include "vconsole/crc8.h"
#include "vconsole/frame.h"

using namespace ferrule;

namespace {

uint8_t host_crc(const std::vector<uint8_t> &bytes) {
    return crc8(bytes.data(), bytes.size());
}

uint8_t console_crc(const std::vector<uint8_t> &bytes) {
    return vconsole::crc8(std::span<const uint8_t>(bytes.data(), bytes.size()));
}

std::vector<uint8_t> host_frame(uint8_t code, uint32_t first, uint32_t second) {
    command_frame frame;
    build_frame(frame, code, first, second);
    return {frame, frame + FRAME_SIZE};
}

std::vector<uint8_t> console_frame(uint8_t code, uint32_t first, uint32_t second) {
    const vconsole::Frame frame = vconsole::encode_frame(code, first, second);
    return {frame.begin(), frame.end()};
}

vconsole::Frame as_console_frame(const std::vector<uint8_t> &bytes) {
    vconsole::Frame frame{};
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    return frame;
}

std::vector<uint8_t> bytes_of(const std::string &text) {
    return {text.begin(), text.end()};
}

TEST(CodecCrossCheck, BothSidesGiveTheKnownValues) {
    const struct {
        const char *text;
        uint8_t crc;
    } crcs[] = {{"", 0xFF}, {"123456789", 0x0B}, {"abc", 0x90}};
    for (const auto &c : crcs) {
        EXPECT_EQ(host_crc(bytes_of(c.text)), c.crc) << '"' << c.text << '"';
        EXPECT_EQ(console_crc(bytes_of(c.text)), c.crc) << '"' << c.text << '"';
    }

    const struct {
        uint8_t code;
        uint32_t first, second;
        std::vector<uint8_t> bytes;
    } frames[] = {
        {'R', 0, 0, {0x52, 0, 0, 0, 0, 0, 0, 0, 0, 0x9B}},
        {'U', 0x80010000, 256, {0x55, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xA7}},
    };
    for (const auto &c : frames) {
        EXPECT_EQ(host_frame(c.code, c.first, c.second), c.bytes) << c.code;
        EXPECT_EQ(console_frame(c.code, c.first, c.second), c.bytes) << c.code;
    }
}

// Every single byte after the initial value: each of the host's 256 table entries.
TEST(CodecCrossCheck, Crc8AgreesOnEverySingleByte) {
    for (int value = 0; value < 256; ++value) {
        const std::vector<uint8_t> one{static_cast<uint8_t>(value)};
        EXPECT_EQ(host_crc(one), console_crc(one)) << "byte " << value;
    }
}

TEST(CodecCrossCheck, Crc8AgreesOnRandomInputs) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> length(0, 4096);
    for (int round = 0; round < 500; ++round) {
        std::vector<uint8_t> bytes(length(rng));
        for (auto &b : bytes)
            b = static_cast<uint8_t>(byte(rng));
        ASSERT_EQ(host_crc(bytes), console_crc(bytes))
            << "round " << round << ", " << bytes.size() << " bytes";
    }
    // The data blocks a fresh RAM, an erased flash and a whole block make.
    for (size_t size : {1, 128, 2048})
        for (int fill : {0x00, 0xFF}) {
            const std::vector<uint8_t> block(size, static_cast<uint8_t>(fill));
            EXPECT_EQ(host_crc(block), console_crc(block)) << size << " x " << fill;
        }
}

// Frames made on one side read back the same on the other, and both sides agree on
// whether ten arbitrary bytes carry a good CRC.
TEST(CodecCrossCheck, FramesAgreeBothWays) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> word;
    std::uniform_int_distribution<int> byte(0, 255);
    int good_seen = 0;
    for (int round = 0; round < 2000; ++round) {
        const auto code = static_cast<uint8_t>(byte(rng));
        const uint32_t first = word(rng), second = word(rng);
        const auto built = host_frame(code, first, second);
        ASSERT_EQ(built, console_frame(code, first, second)) << "round " << round;

        const vconsole::FrameFields read = vconsole::decode_frame(as_console_frame(built));
        EXPECT_EQ(read.code, code);
        EXPECT_EQ(read.f1, first);
        EXPECT_EQ(read.f2, second);
        EXPECT_EQ(frame_first(built.data()), first);
        EXPECT_EQ(frame_second(built.data()), second);
        EXPECT_TRUE(frame_crc_ok(built.data()));
        EXPECT_TRUE(vconsole::frame_crc_ok(as_console_frame(built)));

        std::vector<uint8_t> noise(FRAME_SIZE);
        for (auto &b : noise)
            b = static_cast<uint8_t>(byte(rng));
        const bool good = frame_crc_ok(noise.data());
        good_seen += good;
        EXPECT_EQ(vconsole::frame_crc_ok(as_console_frame(noise)), good) << "round " << round;
    }
    // About one in 256 random frames carries a good CRC by chance; some must have been seen
    // for the agreement on them to mean anything.
    EXPECT_GT(good_seen, 0);
}

} // namespace
