// A console program that is buggy or malicious: names that try to leave the
// served directory, nodes that are not files, lengths no file has, seeks that
// fail, handles used out of turn; a full disk; a user who interrupts, a reader
// that goes away, an adapter that is unplugged. Each is answered as it must
// be, and nothing outside the served directory changes.
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "cli/pcdrv_session.h"

namespace fs = std::filesystem;

namespace {

// Every entry under `root` with its type and, for files, content.
std::map<std::string, std::string> snapshot(const fs::path &root) {
    std::map<std::string, std::string> entries;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const auto status = entry.symlink_status();
        std::string what = std::to_string(static_cast<int>(status.type()));
        if (status.type() == fs::file_type::regular) what += ":" + file_text(entry.path());
        entries[fs::relative(entry.path(), root).string()] = what;
    }
    return entries;
}

// A served directory inside a sandbox, with a file beside it that must stay as it is.
struct sandbox {
    host_dir root;
    std::string served = root.file("served");
    sandbox() {
        fs::create_directory(served);
        const std::string secret = "not for the console";
        write_file(root.file("secret.txt"), std::vector<uint8_t>(secret.begin(), secret.end()));
    }
    std::string in(const std::string &name) const { return served + "/" + name; }
    std::map<std::string, std::string> outside() const {
        auto all = snapshot(root.path);
        for (auto it = all.begin(); it != all.end();)
            it = it->first.rfind("served", 0) == 0 ? all.erase(it) : std::next(it);
        return all;
    }
};

void make_socket(const std::string &path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(fd);
}

TEST(HostileConsole, EachRequestGetsTheReplyItMust) {
    const struct {
        const char *what;
        std::string program;
        std::vector<std::string> replies;
    } cases[] = {
        {"a .. after a link that points inside climbs out: refused",
         name_request('O', 0, "self/../secret.txt") + name_request('C', 0, "self/../x") +
             name_request('C', 0, "self\\..\\x") +
             name_request('O', 2, "self/self/../../secret.txt"),
         {FAILED, FAILED, FAILED, FAILED}},
        {"a FIFO, a directory, a device and a socket are not files",
         name_request('O', 0, "fifo") + name_request('O', 1, "fifo") +
             name_request('C', 0, "fifo") + name_request('O', 0, "sub") +
             name_request('C', 0, "sub") + name_request('O', 1, "null") +
             name_request('O', 2, "null") + name_request('O', 0, "socket") +
             name_request('O', 0, "data.txt"),
         {FAILED, FAILED, FAILED, FAILED, FAILED, FAILED, FAILED, FAILED, "00000002"}},
        {"a failed seek says so and leaves the position",
         name_request('O', 0, "data.txt") + "request S 2 -5\n" + "request S 0x01000002 -1\n" +
             "request S 0x01000002 3\nrequest S 0x01000002 0\n" + "request R 2 2\n",
         {"00000002", FAILED, FAILED, "00000003", "00000003", "00000002"}},
        {"handles used out of turn",
         name_request('O', 0, "data.txt") +
             "request c 2 0\nrequest c 2 0\n"             // the second close: no such file
             "request R 2 4 nodata\n"                     // closed: no data phase
             "request W 2 3\ndata \"abc\"\n"              // closed: data taken, then failed
             "request S 0x00000012 0\n"                   // bits 4 to 23 set
             "request S 0x00100002 0\nrequest c 15 0\n" + // 15 was never opened
             name_request('O', 0, "data.txt"),            // the slot is free again
         {"00000002", "00000000", FAILED, FAILED, FAILED, FAILED, FAILED, FAILED, "00000002"}},
        {"a write refused by a read-only file counts nothing, and reading goes on",
         name_request('O', 0, "data.txt") + "request W 2 3\ndata \"abc\"\n" + "request R 2 5\n",
         {"00000002", "00000000", "00000005"}},
        {"reading and writing one file in turn",
         name_request('O', 2, "data.txt") + "request R 2 3\n" + "request W 2 2\ndata \"XY\"\n" +
             "request R 2 10\n" + "request S 2 0\nrequest R 2 10\n",
         {"00000002", "00000003", "00000002", "00000003", "00000000", "00000008"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sandbox box;
        fs::create_directory_symlink(".", box.in("self"));
        fs::create_directory(box.in("sub"));
        ASSERT_EQ(mkfifo(box.in("fifo").c_str(), 0600), 0);
        fs::create_symlink("/dev/null", box.in("null"));
        make_socket(box.in("socket"));
        write_file(box.in("data.txt"), {'h', 'e', 'l', 'l', 'o', '1', '2', '3'});
        const auto before = box.outside();

        console_dir console;
        const auto run = run_session(console, box.served, c.program + "text \"done\\n\"\n");
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(replies(console), c.replies);
        EXPECT_EQ(box.outside(), before);
        EXPECT_TRUE(fs::is_fifo(box.in("fifo")));
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
}

TEST(HostileConsole, DataMovesAsTheRepliesSay) {
    sandbox box;
    write_file(box.in("data.txt"), {'h', 'e', 'l', 'l', 'o', '1', '2', '3'});
    console_dir console;
    const std::string program =
        // After the refused write the read must still bring the file's bytes, not zeros.
        name_request('O', 0, "data.txt") + "request W 2 3\ndata \"abc\"\nrequest R 2 5\n" +
        // Read three, write two in their place, read on.
        name_request('O', 2, "data.txt") + "request R 3 3\nrequest W 3 2\ndata \"XY\"\n" +
        "request R 3 10\nrequest c 3 0\ntext \"done\\n\"\n";
    run_session(console, box.served, program);
    EXPECT_EQ(console.read("pcdrv.3.bin"), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    std::vector<uint8_t> tail = {'1', '2', '3'};
    tail.resize(10, 0);
    EXPECT_EQ(console.read("pcdrv.7.bin"), tail);
    EXPECT_EQ(file_text(box.in("data.txt")), "helXY123");
}

// The console is told exactly what reached the file, also when the disk fills.
TEST(HostileConsole, AFullDiskIsNeverReportedAsWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    sandbox box;
    if (mount("tmpfs", box.served.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    console_dir console;
    const std::string program = name_request('C', 0, "big.bin") +
                                "request W 2 200000\ndata_pattern\n"
                                "request W 2 100\ndata_pattern\n"
                                "request c 2 0\ntext \"done\\n\"\n";
    run_session(console, box.served, program);
    const auto log = replies(console);
    const auto size = fs::file_size(box.in("big.bin"));
    umount(box.served.c_str());
    ASSERT_EQ(log.size(), 4u);
    EXPECT_LT(size, 200000u);
    EXPECT_EQ(log[1], hex8(static_cast<uint32_t>(size)));
    EXPECT_EQ(log[2], "00000000");
}

// A request that would move 4 GiB, and a name as long: a signal still ends the
// session within about a second, through either transport, with the file
// holding what was received.
TEST(HostileConsole, SignalsEndAHugeDataPhase) {
    const std::string programs[] = {
        name_request('C', 0, "huge.bin") + "request W 2 0xFFFFFFFF\ndata_pattern\n",
        "request C 0 0xFFFFFFFF\ndata_pattern\n",
    };
    for (bool usb : {false, true}) {
        for (const auto &program : programs) {
            SCOPED_TRACE(program + (usb ? " through usb" : ""));
            sandbox box;
            console_dir console;
            console.scenario("program program.txt\nprogram_starts open\n");
            console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
            run_options options;
            options.through_usb = usb;
            options.stop_signal = SIGINT;
            options.stop_after = std::chrono::milliseconds(1000);
            options.timeout = std::chrono::seconds(10);
            const auto run = run_ferrule({"-c", "-p", box.served}, console, options);
            EXPECT_FALSE(run.timed_out);
            EXPECT_EQ(run.status, 128 + SIGINT);
            if (fs::exists(box.in("huge.bin"))) {
                EXPECT_GT(fs::file_size(box.in("huge.bin")), 0u);
            }
        }
    }
}

// "ferrule -c | head": once the reader is gone the session ends in order.
TEST(HostileConsole, AClosedOutputEndsTheSession) {
    sandbox box;
    console_dir console;
    std::string program = name_request('C', 0, "log.txt") + "request W 2 5\ndata \"saved\"\n";
    for (int i = 0; i < 2000; ++i)
        program += "text \"line " + std::to_string(i) + "\\n\"\n";
    console.scenario("program program.txt\nprogram_starts open\n");
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    run_options options;
    options.close_output_when_has = "line 0\n";
    options.timeout = std::chrono::seconds(10);
    const auto run = run_ferrule({"-c", "-p", box.served}, console, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 128 + SIGPIPE);
    EXPECT_EQ(file_text(box.in("log.txt")), "saved");
}

// An adapter that fails (unplugged) ends the session with the reason, at once.
TEST(HostileConsole, ALostAdapterEndsTheSession) {
    const struct {
        bool usb;
        const char *fault;
        std::string err;
    } cases[] = {
        {false, "read_fails 40\n", "Lost the USB device: -1 (usb bulk read failed)\n"},
        {false, "write_fails 3\n", "Lost the USB device: -1 (usb bulk write failed)\n"},
        {true, "read_fails 6 -4\n", "Lost the USB device: -4 (usb bulk read failed)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        sandbox box;
        console_dir console;
        const std::string program = "text \"hello\\n\"\n" + name_request('C', 0, "a.txt") +
                                    "request W 2 5\ndata \"12345\"\n";
        console.scenario(std::string("program program.txt\nprogram_starts open\n") + c.fault);
        console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
        run_options options;
        options.through_usb = c.usb;
        options.timeout = std::chrono::seconds(10);
        const auto run = run_ferrule({"-c", "-p", box.served}, console, options);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    }
}

} // namespace
