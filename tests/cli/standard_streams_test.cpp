// "-f -" and "--exe -": standard output carries the data and nothing else, every message
// going to standard error; standard input gives what -u, -w and -e send. Names for the
// pipe that standard output is (/dev/stdout) act as "-". The StreamsThrough cases run
// through both transports.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cli/both_transports.h"
#include "support/vram_image.h"

namespace {

constexpr uint32_t PAYLOAD_ADDRESS = 0x80140000; // RAM, clear of the window where 'D' reads VRAM
constexpr size_t PAYLOAD_SIZE = 5000;

std::string as_text(const std::vector<uint8_t> &bytes) {
    return {bytes.begin(), bytes.end()};
}

// A console whose RAM holds a known payload at PAYLOAD_ADDRESS.
std::vector<uint8_t> load_payload(const console_dir &console) {
    auto ram = std::vector<uint8_t>(0x200000, 0);
    const auto payload = test_pattern(PAYLOAD_SIZE, 12);
    std::copy(payload.begin(), payload.end(),
              ram.begin() + static_cast<long>(ram_offset(PAYLOAD_ADDRESS)));
    console.write("ram.bin", ram);
    return payload;
}

std::vector<std::string> download_args(const std::string &file) {
    return {"-d", "-f", file, "-a", "80140000", "-s", std::to_string(PAYLOAD_SIZE)};
}

const std::string DOWNLOAD_MESSAGES =
    "Downloading 5000 bytes from 0x80140000...\n" + progress_lines(PAYLOAD_SIZE);

class StreamsThrough : public through_transports {};
RUN_THROUGH_BOTH_TRANSPORTS(StreamsThrough);

// "-" and the names Linux gives standard output: a pipe cannot be replaced as a file is,
// so they are written through it, and the messages go to standard error.
TEST_P(StreamsThrough, ADownloadGoesToStandardOutputAlone) {
    for (const char *name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        console_dir console;
        const auto payload = load_payload(console);
        const auto run = run_via(download_args(name), console);
        EXPECT_EQ(run.out, as_text(payload));
        EXPECT_EQ(run.err, banner() + DOWNLOAD_MESSAGES);
        EXPECT_EQ(run.status, 0);
    }
}

// The blocks are held until the last has arrived: a download that breaks off part way
// leaves standard output empty, rather than a reader taking a cut file for a whole one.
TEST_P(StreamsThrough, ADownloadThatBreaksOffPutsNothingOnStandardOutput) {
    console_dir console;
    load_payload(console);
    console.scenario("silent_after 3000\n"); // within the second block
    auto args = download_args("-");
    args.insert(args.end(), {"--timeout", "200"});
    const auto run = run_via(args, console);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, banner() + "Downloading 5000 bytes from 0x80140000...\n" +
                           "5000 bytes remaining...\r2952 bytes remaining...\r\nUSB error.\n");
    EXPECT_EQ(run.status, 1);
}

TEST_P(StreamsThrough, AVramImageGoesToStandardOutputAlone) {
    console_dir console;
    const auto vram = test_pattern(1024 * 512 * 2, 13);
    console.write("vram.bin", vram);
    const auto run = run_via({"-v", "3", "5", "16", "4", "-f", "-"}, console);
    unsigned char *pixels = nullptr;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng_decode24(&pixels, &w, &h, reinterpret_cast<const uint8_t *>(run.out.data()),
                               run.out.size()),
              0u);
    const std::vector<uint8_t> rgb(pixels, pixels + size_t{3} * w * h);
    free(pixels);
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 4u);
    EXPECT_EQ(rgb, expected_rgb(vram, 3, 5, 16, 4));
    std::string lines;
    for (int line = 1; line <= 4; ++line)
        lines += "Downloading line " + std::to_string(line) + " of 4...\n32 bytes remaining...\r";
    EXPECT_EQ(run.err, banner() + "Downloading VRAM from coordinate 3,5 of size 16,4...\n" + lines +
                           closing_line(128) + "Saving to PNG image: -\n");
    EXPECT_EQ(run.status, 0);
}

// Standard input gives the same run as a file of the same bytes: the same messages, the
// same bytes in the console. The upload is large enough that its buffer grows.
TEST_P(StreamsThrough, UploadFlashAndExecuteReadStandardInput) {
    const auto upload = test_pattern(200000, 14);
    const auto image = test_pattern(1000, 15);
    const auto exe = make_psexe(0x80030000, 3000, 3000, 16);
    const struct {
        const char *action;
        std::vector<uint8_t> input;
        std::vector<std::string> args; // FILE stands for the -f value
        const char *state;             // the console's file that must hold `expected`
        size_t offset;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"-u", upload, {"-u", "-a", "80100000"}, "ram.bin", ram_offset(0x80100000), upload},
        {"-w", image, {"-w"}, "flash.bin", 0, image},
        {"-e", exe, {"-e"}, "ram.bin", ram_offset(0x80030000), slice(exe, 2048, 3000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        host_dir host;
        write_file(host.file("in"), c.input);
        console_dir from_file;
        from_file.scenario(""); // the wire log, for the frames
        auto args = c.args;
        args.insert(args.end(), {"-f", host.file("in")});
        const auto file_run = run_via(args, from_file);
        ASSERT_EQ(file_run.status, 0) << file_run.out;

        console_dir from_stdin;
        from_stdin.scenario("");
        args.back() = "-";
        run_options options;
        options.standard_input = as_text(c.input);
        const auto run = run_via(args, from_stdin, options);
        EXPECT_EQ(run.out, file_run.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(slice(from_stdin.read(c.state), c.offset, c.expected.size()), c.expected);
        EXPECT_EQ(frames_sent(from_stdin), frames_sent(from_file));
    }
}

// A pipe on standard input and a download for standard output wait in an unnamed file
// in the temporary directory until they are whole; without one to write in, they wait
// in memory, and the run is the same.
TEST(Streams, WithoutATemporaryDirectoryStandardStreamsStillWork) {
    const auto upload = test_pattern(5000, 18);
    console_dir console;
    const auto payload = load_payload(console);
    run_options options;
    options.environment = {"TMPDIR=/nonexistent/ferrule-tmp"};
    options.standard_input = as_text(upload);
    const auto sent = run_ferrule({"-u", "-a", "80100000", "-f", "-"}, console, options);
    EXPECT_EQ(sent.status, 0) << sent.out;
    EXPECT_EQ(slice(console.read("ram.bin"), ram_offset(0x80100000), upload.size()), upload);

    options.standard_input.reset();
    const auto received = run_ferrule(download_args("-"), console, options);
    EXPECT_EQ(received.out, as_text(payload));
    EXPECT_EQ(received.err, banner() + DOWNLOAD_MESSAGES);
    EXPECT_EQ(received.status, 0);
}

// A temporary directory that fills up is named as what failed, not standard input or
// output, which were fine; nothing is sent or written.
TEST(Streams, AFullTemporaryDirectoryIsBlamedForWhatItCouldNotHold) {
    host_dir temp;
    console_dir console;
    load_payload(console);
    run_options options;
    options.environment = {"TMPDIR=" + temp.path};
    options.file_size_limit = 2000;
    options.standard_input = as_text(test_pattern(5000, 18));
    const auto sent = run_ferrule({"-u", "-a", "80100000", "-f", "-"}, console, options);
    EXPECT_EQ(sent.out, banner() + "Unable to hold standard input in the temporary directory '" +
                            temp.path + "': File too large\n");
    EXPECT_EQ(sent.status, 1);
    EXPECT_TRUE(frames_sent(console).empty());

    options.standard_input.reset();
    const auto received = run_ferrule(download_args("-"), console, options);
    EXPECT_EQ(received.out, "");
    EXPECT_NE(received.err.find("Unable to hold the download in the temporary directory '" +
                                temp.path + "': File too large\n"),
              std::string::npos)
        << received.err;
    EXPECT_EQ(received.status, 1);
}

// "--exe -" writes the PS-EXE -e would run: the same bytes as into a file, from a file or
// from standard input, an ELF made into one.
TEST(Streams, ExeGoesToStandardOutputAlone) {
    host_dir host;
    const std::string elf = ELF_TEST_DIR "/two_segments.elf";
    console_dir console;
    console.scenario(""); // the wire log, which must stay empty
    ASSERT_EQ(run_ferrule({"-e", "-f", elf, "--exe", host.file("out.exe")}, console).status, 0);
    const auto exe = read_file(host.file("out.exe"));
    const std::string wrote = "Wrote '-': a PS-EXE of " + std::to_string(exe.size()) + " bytes";

    const auto from_file = run_ferrule({"-e", "-f", elf, "--exe", "-"}, console);
    run_options options;
    options.standard_input = as_text(read_file(elf));
    const auto from_stdin = run_ferrule({"-e", "-f", "-", "--exe", "-"}, console, options);
    for (const auto *run : {&from_file, &from_stdin}) {
        EXPECT_EQ(run->out, as_text(exe));
        EXPECT_EQ(run->err.rfind(banner() + wrote, 0), 0u) << run->err;
        EXPECT_EQ(run->status, 0);
    }
    EXPECT_TRUE(adapter_ops(console).empty());
}

// Standard input that cannot give the input: nothing is sent, and the adapter is not
// opened. An empty one is an empty file.
TEST(Streams, StandardInputThatCannotBeReadFails) {
    host_dir host;
    // A terminal: refused as typing binary data is no way to give it.
    int terminal = -1, terminal_side = -1;
    ASSERT_EQ(openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr), 0);
    const int directory = open(host.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    // A socket reset by its peer after 1000 bytes: the peer closed with data unread.
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    const auto sent = test_pattern(1000, 17);
    ASSERT_EQ(write(sockets[1], sent.data(), sent.size()), 1000);
    ASSERT_EQ(write(sockets[0], "unread", 6), 6);
    close(sockets[1]);
    // A regular file past the limit of 2 GiB; sparse, so nothing is stored.
    const int huge = open(host.file("huge").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(huge, 0);
    ASSERT_EQ(ftruncate(huge, off_t{1} << 31), 0);

    constexpr int CLOSED = -2; // "<&-": no standard input at all
    const struct {
        const char *what;
        int fd;
        int status;
        std::string out;
    } cases[] = {
        // A refusal (status 2) is followed by the usage text; a failure (status 1) is not.
        {"closed", CLOSED, 1, "Unable to read standard input: Bad file descriptor\n"},
        {"terminal", terminal_side, 2,
         "Not reading the input from a terminal: give standard input a file or a pipe\n" +
             usage_text()},
        {"directory", directory, 1, "Unable to read standard input: Is a directory\n"},
        {"reset socket", sockets[0], 1,
         "Standard input was cut short after 1000 bytes: Connection reset by peer\n"},
        {"huge file", huge, 1,
         "File '-' is too large: 2147483648 bytes, at most 2147483647 can be sent\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        console_dir console;
        console.scenario(""); // the wire log, which must stay empty
        run_options options;
        options.standard_input_fd = c.fd;
        options.no_standard_input = c.fd == CLOSED;
        const auto run = run_ferrule({"-u", "-f", "-"}, console, options);
        EXPECT_EQ(run.out, banner() + c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(adapter_ops(console).empty());
    }
    for (const int fd : {terminal, terminal_side, directory, sockets[0], huge})
        close(fd);

    console_dir console;
    run_options options;
    options.standard_input = "";
    const auto run = run_ferrule({"-u", "-f", "-"}, console, options);
    EXPECT_EQ(run.out, banner() + "Uploading 0 bytes to 0x80010000...\n");
    EXPECT_EQ(run.status, 0);
    // Flashing nothing would pass with the cartridge unchanged.
    console_dir untouched;
    const auto flashed = run_ferrule({"-w", "-f", "-"}, untouched, options);
    EXPECT_EQ(flashed.out, banner() + "File '-' is empty: there is nothing to flash\n");
    EXPECT_EQ(flashed.status, 1);
    EXPECT_TRUE(adapter_ops(untouched).empty());
}

// Standard output that cannot take the data: a terminal is refused before anything is
// sent; a reader that goes away ends the run as a closed pipe ends others (141), with the
// adapter closed in order; none at all fails, rather than the data going into whatever
// ferrule opened since.
TEST(Streams, StandardOutputThatCannotTakeTheData) {
    console_dir console;
    console.scenario(""); // the wire log
    run_options on_terminal;
    on_terminal.terminal_output = true;
    const auto refused = run_ferrule(download_args("-"), console, on_terminal);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, banner() +
                               "Not writing binary data to a terminal: send standard output to a "
                               "file or a pipe\n" +
                               usage_text());
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(adapter_ops(console).empty());

    console_dir reader_gone;
    reader_gone.scenario("");
    load_payload(reader_gone);
    run_options gone;
    gone.output_reader_gone = true;
    const auto closed = run_ferrule(download_args("-"), reader_gone, gone);
    EXPECT_EQ(closed.err, banner() + DOWNLOAD_MESSAGES);
    EXPECT_EQ(closed.status, 141);
    EXPECT_EQ(adapter_ops(reader_gone),
              (std::vector<std::string>{"new", "open", "flush", "close", "free"}));

    console_dir none;
    load_payload(none);
    run_options not_open;
    not_open.no_standard_output = true;
    const auto failed = run_ferrule(download_args("-"), none, not_open);
    EXPECT_EQ(failed.err,
              banner() + DOWNLOAD_MESSAGES + "Unable to write '-': Bad file descriptor\n");
    EXPECT_EQ(failed.status, 1);
}

// The console's text would land in the data: refused, even with "-c" read before another
// refusal, which otherwise attaches.
TEST(Streams, DataOnStandardOutputDoesNotGoWithTheConsole) {
    const std::string mixed = "Option -c does not go with -f - for -d or -v: the console's text "
                              "would mix with the data on standard output\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-d", "-f", "-", "-s", "16", "-c"}, mixed},
        {{"-c", "-v", "0", "0", "1", "1", "-f", "/dev/stdout"}, mixed},
        {{"-c", "-d", "-f", "-"}, "No size specified.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        console_dir console;
        console.scenario(""); // the wire log, which must stay empty
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, banner() + c.err + usage_text());
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(adapter_ops(console).empty());
    }
}

} // namespace
