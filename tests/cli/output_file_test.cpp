// Where downloads (-d), VRAM images (-v) and --exe land: FIFOs and devices written in
// place, symbolic links followed only where the kernel would follow them, owner, group
// and permissions kept without set-ID bits, long names, no temporary file left by a
// signal; and what is refused before anything is read or sent: an output that cannot be
// written, or that is the input itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "cli/cli_test_util.h"

namespace {

constexpr uint32_t RAM_SIZE = 0x200000;
constexpr uint32_t PAYLOAD_OFFSET = 0x140000; // outside the VRAM window
constexpr uint32_t PAYLOAD_SIZE = 5000;

// A console whose RAM holds a known payload at 0x80140000.
std::vector<uint8_t> load_payload(const console_dir &console) {
    auto ram = std::vector<uint8_t>(RAM_SIZE, 0);
    const auto payload = test_pattern(PAYLOAD_SIZE, 11);
    std::copy(payload.begin(), payload.end(), ram.begin() + PAYLOAD_OFFSET);
    console.write("ram.bin", ram);
    return payload;
}

run_result download(const std::string &path, const console_dir &console,
                    const run_options &options = {}) {
    return run_ferrule({"-d", "-f", path, "-a", "80140000", "-s", std::to_string(PAYLOAD_SIZE)},
                       console, options);
}

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat lstat_of(const std::string &path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

std::string unable_to_write(const std::string &path, const std::string &reason) {
    return "Unable to write '" + path + "': " + reason + "\n";
}

TEST(OutputFile, FifoIsWrittenInPlace) {
    const std::vector<uint8_t> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const struct {
        const char *what;
        std::vector<std::string> args;
    } cases[] = {
        {"download", {"-d", "-a", "80140000", "-s", std::to_string(PAYLOAD_SIZE)}},
        {"VRAM image", {"-v", "0", "0", "16", "4"}},
    };
    for (const auto &c : cases) {
        console_dir console;
        host_dir host;
        const auto payload = load_payload(console);
        const std::string fifo = host.file("pipe");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Read after the run: with a reader present ferrule's open does not wait, and what
        // it writes fits the pipe's buffer.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        auto args = c.args;
        args.insert(args.end(), {"-f", fifo});
        const auto run = run_ferrule(args, console);
        std::vector<uint8_t> received;
        uint8_t chunk[4096];
        for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;)
            received.insert(received.end(), chunk, chunk + n);
        close(reader);

        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.out;
        EXPECT_TRUE(S_ISFIFO(lstat_of(fifo).st_mode)) << c.what;
        if (c.args[0] == "-d") {
            EXPECT_EQ(received, payload);
        } else {
            EXPECT_EQ(slice(received, 0, png_signature.size()), png_signature) << c.what;
        }
        EXPECT_EQ(entries(host.path), std::vector<std::string>{"pipe"}) << c.what;
    }
}

TEST(OutputFile, CharacterDeviceIsWrittenInPlace) {
    // Nodes of its own rather than /dev/null itself: were they replaced, nothing else breaks.
    const struct {
        const char *name;
        unsigned minor; // of major 1, the memory devices
        int status;
        std::string message;
    } cases[] = {
        {"null", 3, 0, ""},
        {"full", 7, 1, "No space left on device"},
    };
    for (const auto &c : cases) {
        console_dir console;
        host_dir host;
        load_payload(console);
        const std::string node = host.file(c.name);
        if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)) != 0)
            GTEST_SKIP() << "making a device node needs CAP_MKNOD: " << strerror(errno);
        const auto run = download(node, console);
        EXPECT_EQ(run.status, c.status) << c.name;
        if (!c.message.empty()) {
            EXPECT_NE(run.out.find(unable_to_write(node, c.message)), std::string::npos) << run.out;
        }
        const struct stat after = lstat_of(node);
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << c.name;
        EXPECT_EQ(after.st_rdev, makedev(1, c.minor)) << c.name;
        EXPECT_EQ(entries(host.path), std::vector<std::string>{c.name});
    }
}

TEST(OutputFile, SymlinkInAStickyWorldWritableDirectoryIsFollowedOnlyAsTheKernelWould) {
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root to chown it";
    constexpr uid_t OTHER = 4242;
    const struct {
        const char *what;
        mode_t dir_mode;
        uid_t dir_owner;
        uid_t link_owner;
        bool followed;
    } cases[] = {
        {"another user's link in root's /tmp-like directory", 01777, 0, OTHER, false},
        {"the directory owner's link", 01777, OTHER, OTHER, true},
        {"this user's link in another user's directory", 01777, OTHER, 0, true},
        {"another user's link, directory not sticky", 0777, 0, OTHER, true},
        {"another user's link, directory not world-writable", 01775, 0, OTHER, true},
    };
    for (const auto &c : cases) {
        console_dir console;
        host_dir host;
        const auto payload = load_payload(console);
        const std::string shared = host.file("shared");
        const std::string link = shared + "/out.bin";
        const std::string target = host.file("target.bin");
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.dir_mode), 0);
        ASSERT_EQ(chown(shared.c_str(), c.dir_owner, c.dir_owner), 0);
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);

        const auto run = download(link, console);
        EXPECT_TRUE(S_ISLNK(lstat_of(link).st_mode)) << c.what;
        if (c.followed) {
            EXPECT_EQ(run.status, 0) << c.what << "\n" << run.out;
            EXPECT_EQ(read_file(target), payload) << c.what;
        } else {
            // Refused before the transfer, which would only have been thrown away.
            EXPECT_EQ(run.status, 2) << c.what;
            EXPECT_EQ(run.out, banner() + unable_to_write(link, "not following a symbolic link "
                                                                "that another user owns in a "
                                                                "sticky world-writable directory"));
            EXPECT_TRUE(adapter_ops(console).empty()) << c.what;
            EXPECT_FALSE(std::filesystem::exists(target)) << c.what;
        }
        EXPECT_EQ(entries(shared), std::vector<std::string>{"out.bin"}) << c.what;
    }
}

TEST(OutputFile, ReplacementKeepsPermissionsButNeverSetIdBits) {
    const mode_t cases[] = {0640, 04755, 02755, 06711};
    for (const mode_t earlier : cases) {
        console_dir console;
        host_dir host;
        const auto payload = load_payload(console);
        const std::string out = host.file("out.bin");
        write_file(out, {1, 2, 3});
        ASSERT_EQ(chmod(out.c_str(), earlier), 0);
        const auto run = download(out, console);
        EXPECT_EQ(run.status, 0) << std::oct << earlier;
        EXPECT_EQ(read_file(out), payload);
        EXPECT_EQ(lstat_of(out).st_mode & 07777, earlier & 0777) << std::oct << earlier;
    }
}

TEST(OutputFile, DanglingSymlinkCreatesItsTarget) {
    console_dir console;
    host_dir host;
    const auto payload = load_payload(console);
    std::filesystem::create_directory(host.file("sub"));
    const std::string link = host.file("out.bin");
    ASSERT_EQ(symlink("sub/made.bin", link.c_str()), 0);
    const auto run = download(link, console);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(S_ISLNK(lstat_of(link).st_mode));
    EXPECT_EQ(read_file(host.file("sub/made.bin")), payload);
    EXPECT_EQ(entries(host.file("sub")), std::vector<std::string>{"made.bin"});
}

TEST(OutputFile, NameOf250BytesIsWritten) {
    const std::string name(250, 'n');
    const struct {
        const char *what;
        bool earlier;
    } cases[] = {{"new file", false}, {"replacing one", true}};
    for (const auto &c : cases) {
        console_dir console;
        host_dir host;
        const auto payload = load_payload(console);
        if (c.earlier) write_file(host.file(name), {7});
        const auto run = download(host.file(name), console);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.out;
        EXPECT_EQ(read_file(host.file(name)), payload) << c.what;
        EXPECT_EQ(entries(host.path), std::vector<std::string>{name}) << c.what;
    }
}

// A write past the file-size limit raises SIGXFSZ inside the write itself, which makes
// a signal arrive mid-write every time: the run ends by it, after the temporary file is
// gone and with the earlier file as it was.
TEST(OutputFile, SignalDuringTheWriteLeavesNoTemporaryFile) {
    console_dir console;
    console.scenario("", false); // no wire log, which the limit would cut short
    host_dir host;
    const std::string out = host.file("out.bin");
    write_file(out, {9, 9, 9});
    run_options limited;
    limited.file_size_limit = 100000;
    limited.file_size_signal = true;
    const auto run =
        run_ferrule({"-d", "-f", out, "-a", "80140000", "-s", "300000"}, console, limited);
    EXPECT_EQ(run.term_signal, SIGXFSZ) << run.out;
    // The download itself went through: the signal came from writing its file.
    EXPECT_NE(console.read_text("events.log").find("frame D 80140000 000493e0"), std::string::npos)
        << console.read_text("events.log");
    EXPECT_EQ(read_file(out), (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_EQ(entries(host.path), std::vector<std::string>{"out.bin"});
}

// Whatever the output is called, when it is the file -e reads it is refused before
// anything is read or written, and the input stays as it was: a typo must not replace
// the ELF a build made with the PS-EXE made from it.
TEST(OutputFile, OutputThatIsTheInputIsRefused) {
    host_dir host;
    const auto elf = read_file(ELF_TEST_DIR "/two_segments.elf");
    write_file(host.file("game.elf"), elf);
    ASSERT_EQ(symlink("game.elf", host.file("link.elf").c_str()), 0);
    ASSERT_EQ(link(host.file("game.elf").c_str(), host.file("hard.elf").c_str()), 0);
    enum stream { none, input_from_it, output_appended_to_it };
    const struct {
        const char *what;
        std::string input, output;
        stream standard; // standard input or output that is game.elf
    } cases[] = {
        {"the same name", "game.elf", "game.elf", none},
        {"./ before it", "game.elf", "./game.elf", none},
        {"its absolute name", "game.elf", host.file("game.elf"), none},
        {"a symbolic link to it", "game.elf", "link.elf", none},
        {"read through a symbolic link", "link.elf", "game.elf", none},
        {"a hard link to it", "game.elf", "hard.elf", none},
        {"standard input", "-", "game.elf", input_from_it},
        {"standard output", "game.elf", "-", output_appended_to_it},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        console_dir console;
        run_options options;
        options.working_directory = host.path;
        if (c.standard == output_appended_to_it)
            options.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" >>game.elf"};
        const int input_fd =
            c.standard == input_from_it ? open(host.file("game.elf").c_str(), O_RDONLY) : -1;
        options.standard_input_fd = input_fd;
        const auto run = run_ferrule({"-e", "-f", c.input, "--exe", c.output}, console, options);
        if (input_fd >= 0) close(input_fd);
        // With the data bound for standard output, every message is on standard error.
        EXPECT_EQ(c.standard == output_appended_to_it ? run.err : run.out,
                  banner() + unable_to_write(c.output,
                                             "it is the same file as the input '" + c.input + "'"));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(read_file(host.file("game.elf")), elf);
        EXPECT_TRUE(S_ISLNK(lstat_of(host.file("link.elf")).st_mode));
        EXPECT_EQ(lstat_of(host.file("hard.elf")).st_ino, lstat_of(host.file("game.elf")).st_ino);
        EXPECT_EQ(entries(host.path),
                  (std::vector<std::string>{"game.elf", "hard.elf", "link.elf"}));
    }
}

// An output that cannot be written is refused before the adapter is opened, rather than
// after a transfer of many seconds: nothing is reset, sent or written.
TEST(OutputFile, OutputThatCannotBeWrittenIsRefusedBeforeTheAdapterOpens) {
    host_dir host;
    write_file(host.file("plain.bin"), {1});
    write_file(host.file("in.exe"), make_psexe(0x80010000, 512, 512));
    ASSERT_EQ(symlink("missing/out.bin", host.file("dangling").c_str()), 0);
    const struct {
        std::vector<std::string> args; // the output's name follows
        std::string output;
        const char *reason;
    } cases[] = {
        {{"-d", "-s", "16", "-f"}, host.file("missing/out.bin"), "No such file or directory"},
        {{"-r", "-d", "-s", "16", "-f"}, host.file("dangling"), "No such file or directory"},
        {{"-v", "0", "0", "4", "4", "-f"}, host.path, "Is a directory"},
        {{"-v", "0", "0", "4", "4", "-f"},
         host.file("new/"),
         "a name ending in '/' names a directory, and none is there"},
        {{"-e", "-f", host.file("in.exe"), "--exe"},
         host.file("g.exe/"),
         "a name ending in '/' names a directory, and none is there"},
        {{"-d", "-s", "16", "-f"}, host.file("plain.bin/"), "Not a directory"},
        {{"-e", "-f", host.file("in.exe"), "--exe"},
         host.file("plain.bin/out.exe"),
         "Not a directory"},
    };
    for (const auto &c : cases) {
        auto args = c.args;
        args.push_back(c.output);
        SCOPED_TRACE(joined(args));
        console_dir console;
        const auto run = run_ferrule(args, console);
        EXPECT_EQ(run.out, banner() + unable_to_write(c.output, c.reason));
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(adapter_ops(console).empty());
        EXPECT_EQ(entries(host.path),
                  (std::vector<std::string>{"dangling", "in.exe", "plain.bin"}));
    }
}

// Root replacing another user's file (a download run with sudo before the udev rule is in
// place) leaves it to that user, with its group and mode, as editors and rsync do; only
// the set-ID bits go.
TEST(OutputFile, RootKeepsTheOwnerGroupAndModeOfTheFileItReplaces) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    constexpr uid_t NOBODY = 65534;
    constexpr gid_t GROUP = 100;
    host_dir host;
    write_file(host.file("in.exe"), make_psexe(0x80010000, 512, 512));
    const struct {
        std::vector<std::string> args; // the output's name follows
        mode_t mode;
    } cases[] = {
        {{"-d", "-a", "80140000", "-s", std::to_string(PAYLOAD_SIZE), "-f"}, 0640},
        {{"-v", "0", "0", "4", "4", "-f"}, 0604},
        {{"-e", "-f", host.file("in.exe"), "--exe"}, 04750},
    };
    for (const auto &c : cases) {
        auto args = c.args;
        const std::string out = host.file("theirs.bin");
        args.push_back(out);
        SCOPED_TRACE(joined(args));
        console_dir console;
        const auto payload = load_payload(console);
        write_file(out, {1, 2, 3});
        ASSERT_EQ(chown(out.c_str(), NOBODY, GROUP), 0);
        ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
        const auto run = run_ferrule(args, console);
        EXPECT_EQ(run.status, 0) << run.out;
        const struct stat after = lstat_of(out);
        EXPECT_NE(read_file(out), (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(after.st_uid, NOBODY);
        EXPECT_EQ(after.st_gid, GROUP);
        EXPECT_EQ(after.st_mode & 07777, c.mode & 0777) << std::oct << after.st_mode;
        if (args[0] == "-d") {
            EXPECT_EQ(read_file(out), payload);
        }
        EXPECT_EQ(entries(host.path), (std::vector<std::string>{"in.exe", "theirs.bin"}));
    }
}

// Runs as user nobody, with group 100 as one of theirs, for what only another user than
// root meets. The build tree may lie where only its owner can go (a 0700 home, mktemp -d),
// so nobody runs copies of the binary and the stand-in from a directory under the
// temporary directory, as the scratch directories are. Empty when it can; otherwise why
// not, to skip with.
constexpr uid_t NOBODY = 65534;
constexpr gid_t THEIR_GROUP = 100;

std::string why_not_as_nobody() {
    if (geteuid() != 0) return "running as another user needs root";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
        return "running as another user needs setpriv (util-linux)";
    const std::string temp = std::filesystem::temp_directory_path().string();
    const std::string enter = "setpriv --reuid=" + std::to_string(NOBODY) +
                              " --regid=" + std::to_string(NOBODY) + " --clear-groups test -x '" +
                              temp + "'";
    if (std::system(enter.c_str()) != 0)
        return "user nobody cannot enter the temporary directory " + temp +
               ": TMPDIR names one they can";
    return "";
}

run_options as_nobody(const host_dir &runnables) {
    run_options options;
    options.wrapper = {"setpriv", "--reuid=" + std::to_string(NOBODY),
                       "--regid=" + std::to_string(NOBODY),
                       "--groups=" + std::to_string(THEIR_GROUP)};
    options.runnables = runnables.path;
    return options;
}

// A user who may not give a file away still replaces it: theirs now, with its mode, and
// with its group where that is one of theirs. What cannot be kept does not fail the run.
TEST(OutputFile, UserReplacingAnotherUsersFileKeepsWhatTheyMay) {
    if (const std::string why = why_not_as_nobody(); !why.empty()) GTEST_SKIP() << why;
    host_dir runnables;
    ASSERT_TRUE(copy_runnables(runnables.path));
    const struct {
        gid_t group;      // the earlier file's, owned by root
        gid_t group_kept; // the new file's
    } cases[] = {{THEIR_GROUP, THEIR_GROUP}, {0, NOBODY}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.group);
        console_dir console;
        host_dir host;
        const auto payload = load_payload(console);
        // Where the other user may write: the console's logs and the download.
        ASSERT_EQ(chmod(console.path().c_str(), 0777), 0);
        ASSERT_EQ(chmod(host.path.c_str(), 0777), 0);
        const std::string out = host.file("roots.bin");
        write_file(out, {1, 2, 3});
        ASSERT_EQ(chown(out.c_str(), 0, c.group), 0);
        ASSERT_EQ(chmod(out.c_str(), 0640), 0);
        const auto run = download(out, console, as_nobody(runnables));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(out), payload);
        const struct stat after = lstat_of(out);
        EXPECT_EQ(after.st_uid, NOBODY);
        EXPECT_EQ(after.st_gid, c.group_kept);
        EXPECT_EQ(after.st_mode & 07777, 0640u) << std::oct << after.st_mode;
        EXPECT_EQ(entries(host.path), std::vector<std::string>{"roots.bin"});
    }
}

// In a sticky directory such as /tmp only a file's owner, the directory's owner or root
// may replace the file: another user is refused before the transfer, not after it.
TEST(OutputFile, AnotherUsersFileInAStickyDirectoryIsRefusedBeforeTheAdapterOpens) {
    if (const std::string why = why_not_as_nobody(); !why.empty()) GTEST_SKIP() << why;
    host_dir runnables;
    ASSERT_TRUE(copy_runnables(runnables.path));
    console_dir console;
    host_dir host;
    load_payload(console);
    ASSERT_EQ(chmod(console.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(host.path.c_str(), 01777), 0);
    const std::string out = host.file("roots.bin");
    write_file(out, {1, 2, 3});
    ASSERT_EQ(chmod(out.c_str(), 0666), 0);
    const auto run = download(out, console, as_nobody(runnables));
    EXPECT_EQ(run.out, banner() + unable_to_write(out, "Operation not permitted"));
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(adapter_ops(console).empty());
    EXPECT_EQ(read_file(out), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(entries(host.path), std::vector<std::string>{"roots.bin"});
}

} // namespace

namespace {

// The download is written into its temporary file as it arrives, so the file exists for
// as long as the transfer runs: stopped in the middle by the signals that end a run in
// order, or by SIGQUIT (held until the temporary file is gone), the run leaves the
// earlier file as it was and nothing beside it.
TEST(OutputFile, DownloadStoppedPartWayLeavesTheEarlierFileAlone) {
    const struct {
        int signal;
        const char *timeout; // how long the silent console is waited for
        int status;          // or 0 when the signal itself ends the run
    } cases[] = {
        {SIGINT, "600000", 128 + SIGINT},
        {SIGTERM, "600000", 128 + SIGTERM},
        {SIGQUIT, "500", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        console_dir console;
        load_payload(console);
        console.scenario("silent_after 3000\n", false); // within the second block
        host_dir host;
        const std::string out = host.file("out.bin");
        write_file(out, {9, 9, 9});
        run_options options;
        options.stop_signal = c.signal;
        options.stop_when_output_has = "2952 bytes remaining...";
        const auto run = run_ferrule({"-d", "-f", out, "-a", "80140000", "-s",
                                      std::to_string(PAYLOAD_SIZE), "--timeout", c.timeout},
                                     console, options);
        EXPECT_FALSE(run.timed_out);
        if (c.status != 0) {
            EXPECT_EQ(run.status, c.status);
        } else {
            EXPECT_EQ(run.term_signal, c.signal) << run.out;
        }
        EXPECT_EQ(read_file(out), (std::vector<uint8_t>{9, 9, 9}));
        EXPECT_EQ(entries(host.path), std::vector<std::string>{"out.bin"});
    }
}

} // namespace
