// VRAM capture to PNG through the shipped binary; the VramThrough cases run through
// both transports.
#include <gtest/gtest.h>
#include <lodepng.h>

#include "cli/both_transports.h"
#include "support/vram_image.h"

namespace {

constexpr uint32_t VRAM_BASE = 0x80020000;

struct download_frame {
    uint32_t address, count;
};

std::vector<download_frame> download_frames(const console_dir &console) {
    std::vector<download_frame> frames;
    for (const auto &hex : frames_sent(console)) {
        const auto bytes = bytes_from_hex(hex);
        // Frames of other kinds are skipped, so the result holds downloads alone, in the order
        // they were sent.
        if (bytes[0] != 'D') continue;
        // Each byte is widened before its shift, so a leading 0x80 stays unsigned: 80 02 A0 14
        // reads as 0x8002A014. The address fills bytes 1 to 4 and the count bytes 5 to 8.
        auto be = [&](size_t at) {
            return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
                   uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        };
        frames.push_back({be(1), be(5)});
    }
    return frames;
}

class VramThrough : public through_transports {};
RUN_THROUGH_BOTH_TRANSPORTS(VramThrough);

TEST(Vram, FullScreenCaptureMatchesTheConsolesVram) {
    console_dir console;
    host_dir host;
    const auto vram = test_pattern(1024 * 512 * 2, 11);
    console.write("vram.bin", vram);
    console.scenario("", false); // half a million wire calls would only slow this down
    const auto run =
        run_ferrule({"-v", "0", "0", "1024", "512", "-f", host.file("shot.png")}, console);
    EXPECT_EQ(run.status, 0);
    // rfind from position 0 can only match at the very start, so this checks the opening of the
    // output. Together with the search for the closing part below, it leaves the lines in between
    // uncompared.
    EXPECT_EQ(run.out.rfind(banner() + "Downloading VRAM from coordinate 0,0 of size 1024,512...\n"
                                       "Downloading line 1 of 512...\n2048 bytes remaining...\r",
                            0),
              0u);
    EXPECT_NE(run.out.find("Downloading line 512 of 512...\n2048 bytes remaining...\r" +
                           closing_line(1024 * 512 * 2) +
                           "Saving to PNG image: " + host.file("shot.png") + "\n"),
              std::string::npos);
    unsigned w = 0, h = 0;
    const auto rgb = decode_png(host.file("shot.png"), w, h);
    EXPECT_EQ(w, 1024u);
    EXPECT_EQ(h, 512u);
    EXPECT_TRUE(rgb == expected_rgb(vram, 0, 0, 1024, 512));
}

TEST(Vram, FullScreenCaptureSendsOneDownloadPerLine) {
    console_dir console;
    host_dir host;
    ASSERT_EQ(
        run_ferrule({"-v", "0", "0", "1024", "512", "-f", host.file("shot.png")}, console).status,
        0);
    const auto frames = download_frames(console);
    // Without this stop, front() and back() would be called on an empty list if nothing had been
    // sent.
    ASSERT_EQ(frames.size(), 512u);
    EXPECT_EQ(frames.front().address, VRAM_BASE);
    // The last line starts 511 * 2048 = 0xFF800 bytes in, at 0x8011F800.
    EXPECT_EQ(frames.back().address, VRAM_BASE + 511 * 2048);
    for (const auto &frame : frames)
        EXPECT_EQ(frame.count, 2048u);
}

TEST_P(VramThrough, RectanglesAddressTheRightLines) {
    // The first case starts at 0x80020000 + 2 * (1024 * 20 + 10) = 0x8002A014. The second is the
    // last unit of VRAM, at 0x8011FFFE, where an address one unit too far would leave it.
    const struct {
        int x, y, w, h;
        uint32_t first_line;
    } cases[] = {
        {10, 20, 4, 2, VRAM_BASE + 2 * (1024 * 20 + 10)},
        {1023, 511, 1, 1, VRAM_BASE + 2 * (1024 * 511 + 1023)},
        {500, 440, 20, 12, VRAM_BASE + 2 * (1024 * 440 + 500)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        console_dir console;
        host_dir host;
        const auto vram = test_pattern(1024 * 512 * 2, 4);
        console.write("vram.bin", vram);
        const auto run =
            run_via({"-v", std::to_string(c.x), std::to_string(c.y), std::to_string(c.w),
                     std::to_string(c.h), "-f", host.file("r.png")},
                    console);
        std::string expected = banner() + "Downloading VRAM from coordinate " +
                               std::to_string(c.x) + "," + std::to_string(c.y) + " of size " +
                               std::to_string(c.w) + "," + std::to_string(c.h) + "...\n";
        // Lines are numbered from 1 and each reports its own byte count, 2 * 4 = 8 for the first
        // case, while the closing line below gives the total of 16 for both lines.
        for (int line = 1; line <= c.h; ++line)
            expected += "Downloading line " + std::to_string(line) + " of " + std::to_string(c.h) +
                        "...\n" + std::to_string(2 * c.w) + " bytes remaining...\r";
        // The capture's lines are one transfer, closed once.
        expected += closing_line(static_cast<uint32_t>(2 * c.w * c.h)) +
                    "Saving to PNG image: " + host.file("r.png") + "\n";
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        // One download a line, each a whole VRAM line (2048 bytes) below the one before.
        const auto frames = download_frames(console);
        // The loop below goes by the number of frames received, so a missing line would go
        // unnoticed without this check.
        ASSERT_EQ(frames.size(), static_cast<size_t>(c.h));
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].address, c.first_line + 2048 * i);
            EXPECT_EQ(frames[i].count, 2u * static_cast<unsigned>(c.w));
        }
        unsigned w = 0, h = 0;
        // decode_png fills in w and h, so it has to run before the two size checks.
        EXPECT_EQ(decode_png(host.file("r.png"), w, h), expected_rgb(vram, c.x, c.y, c.w, c.h));
        EXPECT_EQ(w, static_cast<unsigned>(c.w));
        EXPECT_EQ(h, static_cast<unsigned>(c.h));
    }
}

TEST(Vram, LinkFailureOnALineWritesNoImage) {
    console_dir console;
    host_dir host;
    console.scenario("refuse_frame 3\n");
    // Three bytes that are no PNG stand in for an earlier capture: finding them unchanged shows
    // that the file was neither truncated nor replaced.
    write_file(host.file("shot.png"), {1, 2, 3});
    const auto run =
        run_ferrule({"-v", "0", "0", "10", "10", "-f", host.file("shot.png")}, console);
    // The whole output is compared, so nothing may be printed about saving an image, and no line
    // after the third may be tried.
    EXPECT_EQ(run.out, banner() + "Downloading VRAM from coordinate 0,0 of size 10,10...\n"
                                  "Downloading line 1 of 10...\n20 bytes remaining...\r"
                                  "Downloading line 2 of 10...\n20 bytes remaining...\r"
                                  "Downloading line 3 of 10...\n\nUSB error.\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(host.file("shot.png")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Vram, UnwritableImageIsReportedAndKeepsTheEarlierOne) {
    console_dir console;
    host_dir host;
    // The disk fills up while the image is written.
    console.scenario("", false);
    console.write("vram.bin", test_pattern(1024 * 512 * 2, 2)); // noise does not compress
    write_file(host.file("shot.png"), {7, 7});
    run_options limited;
    // The capture is 256 * 256 * 2 = 131072 bytes of noise, so its PNG cannot fit in 50000 bytes.
    // A pattern that compressed well might fit, and the write would then succeed.
    limited.file_size_limit = 50000;
    const auto run =
        run_ferrule({"-v", "0", "0", "256", "256", "-f", host.file("shot.png")}, console, limited);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.out.find("Unable to write PNG image '" + host.file("shot.png") + "': File too large\n"),
        std::string::npos);
    EXPECT_EQ(read_file(host.file("shot.png")), (std::vector<uint8_t>{7, 7}));
    // Counts the entries in the host directory: the earlier image must be alone there, with no
    // partly written file left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host.path), {}), 1);
}

} // namespace
