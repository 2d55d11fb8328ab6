// Reset, transfers and VRAM capture through the real libftdi1 and libusb: every byte
// crosses the emulated FT232R as bulk packets. Large and randomised runs stay with the
// stand-in (tests/cli); here each behaviour is driven once.
#include <gtest/gtest.h>
#include <lodepng.h>

#include "support/vram_image.h"
#include "usb/usb_test_util.h"

namespace {

// The whole reset fits in one run. The output, the frame, the adapter's operations and the
// console's own log are each checked, because none of them shows the others.
TEST(UsbTransfer, ResetClosesAndReopensTheAdapter) {
    console_dir console;
    const auto run = run_usb({"-r"}, console);
    EXPECT_EQ(run.out, banner() + "Resetting the PS1...\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // Ten bytes: 52, eight zero bytes and 9b. The list holds this frame alone, so a second frame
    // of any kind would fail here.
    EXPECT_EQ(frames_sent(console), std::vector<std::string>{"52000000000000000"
                                                             "09b"});
    // Claims and releases of the interface are the adapter's opens and closes; the
    // flush is libftdi1's purge request. No flush after the reopening.
    EXPECT_EQ(adapter_ops(console),
              (std::vector<std::string>{"open", "flush", "close", "open", "close"}));
    // The frame above shows what was sent; this event shows that the virtual console acted on it.
    EXPECT_NE(console.read_text("events.log").find("restart"), std::string::npos);
}

TEST(UsbTransfer, UploadThenDownloadGivesBackTheSameBytes) {
    console_dir console;
    host_dir host;
    // Two whole blocks and an odd tail, which is not a whole number of packets either.
    const auto payload = test_pattern(2 * 2048 + 1001, 4);
    write_file(host.file("in.bin"), payload);

    auto run = run_usb({"-u", "-f", host.file("in.bin"), "-a", "80140000"}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 5097 bytes to 0x80140000...\n" + progress_lines(5097));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // Looking straight into the console's RAM matters: the round trip alone would also pass if
    // upload and download shared the same wrong address.
    EXPECT_EQ(slice(console.read("ram.bin"), ram_offset(0x80140000), payload.size()), payload);

    // A second process on the same console directory, so it reads the RAM the first run left
    // there. The size is 2 * 2048 + 1001 = 5097 and has to change together with the payload.
    run = run_usb({"-d", "-f", host.file("out.bin"), "-s", "5097", "-a", "80140000"}, console);
    EXPECT_EQ(run.out,
              banner() + "Downloading 5097 bytes from 0x80140000...\n" + progress_lines(5097));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(host.file("out.bin")), payload);
}

TEST(UsbTransfer, ExecuteUploadsTheBodyAndHandsOverTheHeader) {
    console_dir console;
    host_dir host;
    // The whole file is filled first and the fields are written over it, so the rest of the header
    // keeps pattern bytes and a header copied from the wrong offset fails the comparison below.
    auto exe = test_pattern(2048 + 1500, 6);
    const std::string magic = "PS-X EXE";
    std::copy(magic.begin(), magic.end(), exe.begin());
    const uint32_t load = 0x80030000;
    // Both fields are little-endian: 0x80030000 is stored as 00 00 03 80 at offset 24, and 1500
    // (0x5DC) as DC 05 00 00 at offset 28.
    for (size_t i = 0; i < 4; ++i) {
        exe[24 + i] = static_cast<uint8_t>(load >> (8 * i));
        exe[28 + i] = static_cast<uint8_t>(1500 >> (8 * i)); // the body's size
    }
    write_file(host.file("demo.exe"), exe);

    const auto run = run_usb({"-e", "-f", host.file("demo.exe")}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 1500 bytes to 0x80030000...\n1500 bytes remaining...\r"
                                  "\nExecuting...\n60 bytes remaining...\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(slice(console.read("ram.bin"), ram_offset(load), 1500), slice(exe, 2048, 1500));
    // The 60 bytes run from offset 16 up to offset 76, so they take in the load address and the
    // size but not the magic.
    EXPECT_EQ(console.read("exec_header.bin"), slice(exe, 16, 60));
    EXPECT_NE(console.read_text("events.log").find("exec 80030000"), std::string::npos);
}

TEST(UsbTransfer, FlashWritesTheImageInWholePages) {
    console_dir console;
    host_dir host;
    const auto image = test_pattern(1000, 7);
    write_file(host.file("cart.rom"), image);
    const auto run = run_usb({"-w", "-f", host.file("cart.rom")}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 1000 bytes to 0x80010000...\n1000 bytes remaining...\r"
                                  "Flashing Action Replay...\n");
    EXPECT_EQ(run.status, 0);
    const auto flash = console.read("flash.bin");
    EXPECT_EQ(slice(flash, 0, 1000), image);
    // Eight pages: the image and the 24 bytes of (fresh, zero) RAM after it; the rest erased.
    EXPECT_EQ(slice(flash, 1000, 24), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(slice(flash, 1024, 1024), std::vector<uint8_t>(1024, 0xFF));
    // The last frame is 46, the address 80010000, the page count 00000008 and a final ee. A page
    // is 128 bytes: 1000 bytes fill 7.8 of them, rounded up to 8, or 1024 bytes.
    EXPECT_EQ(frames_sent(console).back(), "468001000000000008"
                                           "ee");
}

TEST(UsbTransfer, VramCaptureMatchesTheConsolesVram) {
    console_dir console;
    host_dir host;
    const auto vram = test_pattern(1024 * 512 * 2, 12);
    console.write("vram.bin", vram);
    const std::string png = host.file("shot.png");
    const auto run = run_usb({"-v", "500", "440", "20", "12", "-f", png}, console);
    std::string expected = banner() + "Downloading VRAM from coordinate 500,440 of size 20,12...\n";
    // Each line is fetched by itself: 20 pixels of two bytes make the 40 bytes shown, twelve times
    // over.
    for (int line = 1; line <= 12; ++line)
        expected +=
            "Downloading line " + std::to_string(line) + " of 12...\n40 bytes remaining...\r";
    EXPECT_EQ(run.out, expected + "Saving to PNG image: " + png + "\n");
    EXPECT_EQ(run.status, 0);

    unsigned w = 0, h = 0;
    const auto rgb = decode_png(png, w, h);
    EXPECT_EQ(w, 20u);
    EXPECT_EQ(h, 12u);
    EXPECT_EQ(rgb, expected_rgb(vram, 500, 440, 20, 12));
}

TEST(UsbTransfer, DamagedBlockIsSentAgain) {
    console_dir console;
    host_dir host;
    auto ram = std::vector<uint8_t>(2u << 20, 0);
    const auto content = test_pattern(3000, 9);
    // The command below passes no -a, so the content has to lie at the default address,
    // 0x80010000.
    std::copy(content.begin(), content.end(),
              ram.begin() + static_cast<long>(ram_offset(0x80010000)));
    console.write("ram.bin", ram);
    console.scenario("damage_to_host 1\n");
    const auto run = run_usb({"-d", "-f", host.file("out.bin"), "-s", "3000"}, console);
    // The first block arrives damaged, so the count stands at 3000 again for the second try. Once
    // the block is accepted the count falls by its size: 3000 - 2048 = 952.
    EXPECT_EQ(run.out, banner() +
                           "Downloading 3000 bytes from 0x80010000...\n3000 bytes remaining...\r"
                           "\nretry...\n3000 bytes remaining...\r952 bytes remaining...\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(host.file("out.bin")), content);
}

TEST(UsbTransfer, ResetThenUploadWaitsAndLands) {
    console_dir console;
    host_dir host;
    const auto payload = test_pattern(333, 10);
    write_file(host.file("in.bin"), payload);
    const auto run = run_usb({"-r", "-u", "-f", host.file("in.bin")}, console);
    EXPECT_EQ(
        run.out,
        banner() +
            "Resetting the PS1...\nUploading 333 bytes to 0x80010000...\n333 bytes remaining...\r");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // The same list as for a reset alone: the upload goes through the adapter that the reset
    // reopened, with no further open.
    EXPECT_EQ(adapter_ops(console),
              (std::vector<std::string>{"open", "flush", "close", "open", "close"}));
    EXPECT_EQ(slice(console.read("ram.bin"), ram_offset(0x80010000), payload.size()), payload);
    const auto frames = frames_sent(console);
    // This has to end the test on failure, since frames[0] below needs an entry to exist.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], "52000000000000000"
                         "09b");
}

} // namespace
