// --verify: after -u, -e or -w has uploaded, the same range is read back with a
// download command and compared before anything else is sent. The virtual console's
// damage_keeps_crc stores a block changed under a matching CRC-8: the fault that the
// link's own check lets through.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli_test_util.h"

namespace {

constexpr uint32_t LOAD = 0x80140000; // RAM, well clear of the window where 'D' reads VRAM
constexpr size_t SIZE = 5000;         // blocks of 2048, 2048 and 904

// The frames the console took, as events.log has them ("frame U 80140000 00001388 G").
std::vector<std::string> frame_events(const console_dir &console) {
    std::vector<std::string> frames;
    std::istringstream log(console.read_text("events.log"));
    for (std::string line; std::getline(log, line);)
        if (line.rfind("frame ", 0) == 0) frames.push_back(line);
    return frames;
}

std::string hex32(uint32_t value) {
    char text[9];
    snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string upload_frame(char code, uint32_t address, size_t size) {
    return std::string("frame ") + code + " " + hex32(address) + " " +
           hex32(static_cast<uint32_t>(size)) + " G";
}

std::string hex_upper(uint32_t value, int digits) {
    char text[16];
    snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// One of the three actions that upload, with what it sends and what follows the upload.
struct uploading_action {
    const char *name;
    std::vector<uint8_t> file; // what -f names
    std::vector<std::string> args;
    std::vector<uint8_t> sent; // what goes to LOAD
    std::string after_verify;  // the output once the read-back is through
    std::string final_frame;   // the command that follows the upload, if any
};

std::vector<uploading_action> uploading_actions(const std::string &file) {
    const auto payload = test_pattern(SIZE, 7);
    const auto exe = make_psexe(LOAD, SIZE, SIZE);
    return {
        {"-u", payload, {"-u", "-f", file, "-a", "80140000", "--verify"}, payload, "", ""},
        {"-e",
         exe,
         {"--verify", "-e", "-f", file},
         slice(exe, 2048, SIZE),
         "\nExecuting...\n" + progress_lines(60),
         "frame E 00000000 0000003c G"},
        {"-w",
         payload,
         {"-w", "--verify", "-f", file, "--address=0x80140000"},
         payload,
         "Flashing Action Replay...\n",
         "frame F 80140000 00000028 G"},
    };
}

std::string uploaded_then_verified(size_t size, uint32_t address) {
    return "Uploading " + std::to_string(size) + " bytes to " + hex_upper(address, 0) + "...\n" +
           progress_lines(static_cast<uint32_t>(size)) + "Verifying " + std::to_string(size) +
           " bytes at " + hex_upper(address, 0) + "...\n" +
           progress_lines(static_cast<uint32_t>(size));
}

TEST(Verify, ACleanUploadIsReadBackThenTheActionGoesOn) {
    host_dir host;
    for (const auto &via : TRANSPORTS) {
        for (const auto &action : uploading_actions(host.file("in"))) {
            SCOPED_TRACE(std::string(via.name) + " " + action.name);
            console_dir console;
            write_file(host.file("in"), action.file);
            run_options options;
            options.through_usb = via.usb;
            const auto run = run_ferrule(action.args, console, options);
            EXPECT_EQ(run.out, banner() + uploaded_then_verified(SIZE, LOAD) +
                                   "Verified 5000 bytes at 0x80140000.\n" + action.after_verify);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.status, 0);
            std::vector<std::string> frames = {upload_frame('U', LOAD, SIZE),
                                               upload_frame('D', LOAD, SIZE)};
            if (!action.final_frame.empty()) frames.push_back(action.final_frame);
            EXPECT_EQ(frame_events(console), frames);
            EXPECT_EQ(slice(console.read("ram.bin"), LOAD - 0x80000000, SIZE), action.sent);
        }
    }
}

// The second block is stored with two bytes changed under the CRC the host expects: the
// upload itself succeeds, the read-back finds the first changed byte, and neither the
// execute nor the flash command is sent, nor does a console session begin.
TEST(Verify, ADifferenceIsNamedAndNothingFurtherIsSent) {
    host_dir host;
    const uint32_t changed = 2048 + 1023; // the byte before the middle of the second block
    for (const auto &via : TRANSPORTS) {
        for (const auto &action : uploading_actions(host.file("in"))) {
            SCOPED_TRACE(std::string(via.name) + " " + action.name);
            console_dir console;
            console.scenario("damage_keeps_crc 2\n");
            write_file(host.file("in"), action.file);
            run_options options;
            options.through_usb = via.usb;
            std::vector<std::string> args = action.args;
            args.push_back("-c");
            const auto run = run_ferrule(args, console, options);
            EXPECT_EQ(run.out, banner() + uploaded_then_verified(SIZE, LOAD) +
                                   "\nVerify failed at " + hex_upper(LOAD + changed, 0) + ": " +
                                   hex_upper(action.sent[changed], 2) + " was sent, " +
                                   hex_upper(action.sent[changed] ^ 0xFFu, 2) + " read back.\n");
            EXPECT_EQ(run.status, 1);
            EXPECT_FALSE(run.timed_out); // no session to wait in
            EXPECT_EQ(frame_events(console),
                      (std::vector<std::string>{upload_frame('U', LOAD, SIZE),
                                                upload_frame('D', LOAD, SIZE)}));
            EXPECT_EQ(console.read_text("events.log").find("flash"), std::string::npos);
            EXPECT_EQ(console.read_text("events.log").find("exec"), std::string::npos);
        }
    }
}

// A read-back that fails on the link is a link failure like any other.
TEST(Verify, AFailedReadBackIsAUsbError) {
    console_dir console;
    host_dir host;
    write_file(host.file("game.exe"), make_psexe(LOAD, 300, 300));
    console.scenario("damage_to_host every\n");
    const auto run = run_ferrule({"-e", "-f", host.file("game.exe"), "--verify"}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 300 bytes to 0x80140000...\n" + progress_lines(300) +
                           "Verifying 300 bytes at 0x80140000...\n"
                           "300 bytes remaining...\r\nretry...\n300 bytes remaining...\r"
                           "\nretry...\n300 bytes remaining...\r\nretry...\n\nUSB error.\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(frame_events(console).size(), 2u); // the upload and the read-back; no execute
}

// The monitor answers 'D' in [0x80020000, 0x80120000) with VRAM, so what was uploaded
// there cannot be read back: only the parts outside are, the line after them says so
// much, and standard error names the rest. The damaged byte below lies outside the window where
// there is an outside part, so a range that is read back is really compared.
TEST(Verify, TheVramWindowIsLeftOutAndNamed) {
    const struct {
        uint32_t address;
        size_t size;
        std::vector<std::pair<uint32_t, size_t>> read_back;
        const char *not_verified;
        const char *verified; // the line after the read-backs, if any
    } cases[] = {
        {0x8001F000,
         5000,
         {{0x8001F000, 0x1000}},
         "0x80020000 to 0x80020387",
         "Verified 4096 bytes at 0x8001F000.\n"},
        {0x80100000,
         0x21000,
         {{0x80120000, 0x1000}},
         "0x80100000 to 0x8011FFFF",
         "Verified 4096 bytes at 0x80120000.\n"},
        {0x8001F800,
         0x101000,
         {{0x8001F800, 0x800}, {0x80120000, 0x800}},
         "0x80020000 to 0x8011FFFF",
         "Verified 2048 bytes at 0x8001F800 and 2048 bytes at 0x80120000.\n"},
        {0x80030000, 5000, {}, "0x80030000 to 0x80031387", nullptr},
        {0x8001FFFF, 1, {{0x8001FFFF, 1}}, nullptr, "Verified 1 bytes at 0x8001FFFF.\n"},
        {0x80120000, 1, {{0x80120000, 1}}, nullptr, "Verified 1 bytes at 0x80120000.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(hex_upper(c.address, 8) + " " + std::to_string(c.size));
        console_dir console;
        host_dir host;
        write_file(host.file("in.bin"), test_pattern(c.size, 4));
        const auto run = run_ferrule(
            {"-u", "-f", host.file("in.bin"), "-a", hex_upper(c.address, 8), "--verify"}, console);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.not_verified == nullptr
                               ? ""
                               : std::string("ferrule: ") + c.not_verified +
                                     " not verified: the monitor reads back VRAM there, not RAM\n");
        std::vector<std::string> frames = {upload_frame('U', c.address, c.size)};
        std::string verifying;
        for (const auto &[address, size] : c.read_back) {
            frames.push_back(upload_frame('D', address, size));
            verifying += "Verifying " + std::to_string(size) + " bytes at " +
                         hex_upper(address, 0) + "...\n" +
                         progress_lines(static_cast<uint32_t>(size));
        }
        EXPECT_EQ(frame_events(console), frames);
        if (c.verified == nullptr) {
            EXPECT_EQ(run.out.find("Verif"), std::string::npos) << run.out;
        } else {
            EXPECT_TRUE(run.out.ends_with(verifying + c.verified)) << run.out;
        }
    }

    // Upload 0x8001F000 to 0x80020387: the first block (outside) is damaged and caught.
    console_dir console;
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(5000, 4));
    console.scenario("damage_keeps_crc 1\n");
    const auto run =
        run_ferrule({"-u", "-f", host.file("in.bin"), "-a", "8001F000", "--verify"}, console);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\nVerify failed at 0x8001F3FF: "), std::string::npos) << run.out;
}

// Without an upload there is nothing to read back: a warning, then the run as without
// the option, so that one set of flags serves every rule of a Makefile.
TEST(Verify, IsIgnoredWithAWarningWhereNothingIsUploaded) {
    const std::string warning = "ferrule: --verify ignored: this run uploads nothing to check\n";
    host_dir host;
    const struct {
        std::vector<std::string> args;
        const char *frame; // the one frame the run sends
    } cases[] = {
        {{"--verify", "-d", "-f", host.file("out.bin"), "-s", "16"}, "frame D 80010000 00000010 G"},
        {{"-v", "0", "0", "1", "1", "-f", host.file("shot.png"), "--verify"},
         "frame D 80020000 00000002 G"},
        {{"-r", "--verify"}, "frame R 00000000 00000000 G"},
        // "--exe" writes the PS-EXE and leaves the console alone.
        {{"-e", "-f", host.file("game.exe"), "--exe", host.file("out.exe"), "--verify"}, nullptr},
    };
    write_file(host.file("game.exe"), make_psexe(LOAD, 300, 300));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        console_dir console;
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, warning);
        EXPECT_EQ(frame_events(console), c.frame == nullptr ? std::vector<std::string>{}
                                                            : std::vector<std::string>{c.frame});
    }
    // Checked before the adapter is opened like the rest of the line.
    console_dir console;
    const auto refused = run_ferrule({"-d", "--verify", "-f", host.file("x")}, console);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "");
}

TEST(Verify, AnEmptyUploadHasNothingToReadBack) {
    console_dir console;
    host_dir host;
    write_file(host.file("empty.bin"), {});
    const auto run = run_ferrule({"-u", "-f", host.file("empty.bin"), "--verify"}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 0 bytes to 0x80010000...\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(frame_events(console).size(), 1u);
}

} // namespace
