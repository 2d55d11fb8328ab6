// The shipped binary under valgrind's memcheck, with the virtual console preloaded:
// a representative run of each action, a failing one and a PCDRV session. Each must
// do what it does without valgrind and leave a log without a single error (leaks
// included; what stays reachable at exit is not one).
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

std::string read_file_text(const std::string &path) {
    const auto bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

// Memcheck slows a program many times over, hence the two minutes. An error turns the exit status
// into 99, which no case expects, so it fails the status check as well as the log check. The log
// goes to a file to keep valgrind's report out of the program's own output, and %p puts the
// process id in its name.
run_options under_memcheck(const console_dir &console) {
    run_options options;
    options.timeout = std::chrono::milliseconds(120000);
    options.wrapper = {"valgrind", "--error-exitcode=99", "--leak-check=full",
                       "--errors-for-leak-kinds=definite,indirect",
                       "--log-file=" + console.file("memcheck.%p.log")};
    return options;
}

// The memcheck logs in the console's directory, taken away so that the next run has its own.
std::string take_memcheck_log(const console_dir &console) {
    std::string text;
    for (const auto &entry : std::filesystem::directory_iterator(console.path()))
        if (entry.path().filename().string().rfind("memcheck.", 0) == 0) {
            // The text is read before the file is removed; afterwards this string is the only
            // copy.
            text += read_file_text(entry.path().string());
            std::filesystem::remove(entry.path());
        }
    return text;
}

// `status` is what the program itself should return, failures included: a run that is meant to
// fail with 1 must still have an error-free log.
void expect_clean(const console_dir &console, const run_result &run, int status,
                  const std::string &what) {
    EXPECT_FALSE(run.timed_out) << what;
    EXPECT_EQ(run.status, status) << what << "\n" << run.err;
    const std::string log = take_memcheck_log(console);
    // The log is printed on failure because its file has already been deleted.
    EXPECT_NE(log.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos)
        << what << "\n"
        << log;
}

TEST(Memcheck, EachActionRunsClean) {
    host_dir host;
    const auto payload = test_pattern(5000, 2);
    write_file(host.file("in.bin"), payload);
    write_file(host.file("demo.exe"), make_psexe(0x80030000, 3000, 3000, 3));
    // The order of the rows matters: the download takes its 5000 bytes from the default address,
    // where the upload before it put them. The damage scripted for these two rows sends them
    // through the retry path, and the comparison after the loop shows that the data still came
    // through whole.
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string scenario;
        int status;
    } cases[] = {
        {"reset", {"-r"}, "", 0},
        {"upload", {"-u", "-f", host.file("in.bin")}, "damage_to_console 2\n", 0},
        {"download", {"-d", "-f", host.file("out.bin"), "-s", "5000"}, "damage_to_host 1\n", 0},
        {"execute", {"-e", "-f", host.file("demo.exe")}, "", 0},
        {"flash", {"-w", "-f", host.file("in.bin")}, "", 0},
        {"VRAM", {"-v", "16", "8", "64", "16", "-f", host.file("shot.png")}, "", 0},
        {"reset and upload", {"-r", "-u", "-f", host.file("in.bin"), "-a", "0x80040000"}, "", 0},
        {"failed download",
         {"-d", "-f", host.file("failed.bin"), "-s", "5000"},
         "damage_to_host every\n",
         1},
        {"absent adapter", {"-r"}, "adapter absent\n", 1},
    };
    console_dir console; // one console throughout: the download reads back the upload
    for (const auto &c : cases) {
        console.scenario(c.scenario, false);
        const auto run = run_ferrule(c.args, console, under_memcheck(console));
        expect_clean(console, run, c.status, c.what);
    }
    EXPECT_EQ(read_file(host.file("out.bin")), payload);
    EXPECT_TRUE(std::filesystem::exists(host.file("shot.png")));
    // The download whose every block is damaged gives up with status 1 and must leave no partial
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(host.file("failed.bin")));
}

TEST(Memcheck, PcdrvSessionRunsClean) {
    console_dir console;
    host_dir served;
    write_file(served.file("in.bin"), test_pattern(3000, 4));
    // The lengths count the closing zero byte: 8 for "out.bin" and 7 for "in.bin". The script
    // counts on handle 2 being given out again: it is closed after the write, and the read after
    // the next open uses it once more. Requests with damage_block exercise the repetition of a
    // block in either direction.
    const std::string program = "text \"boot\\n\"\n"
                                "request C 0 8\ndata \"out.bin\\0\"\n"
                                "request W 2 5000 damage_block 2\ndata_pattern\n"
                                "request c 2 0\n"
                                "request O 0 7\ndata \"in.bin\\0\"\n"
                                "request R 2 4000 damage_block 1\n"
                                "request S 0x01000002 -100\n"
                                "text \"done\\n\"\n";
    console.scenario("program program.txt\nprogram_starts open\n", false);
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    auto options = under_memcheck(console);
    options.stop_when_output_has = "done\n";
    const auto run = run_ferrule({"-c", "-p", served.path}, console, options);
    // The session does not end by itself. It is stopped once "done" shows in the output, and 128 +
    // 15 is the status for an end by SIGTERM.
    expect_clean(console, run, 128 + 15, "PCDRV session");
    EXPECT_EQ(read_file(served.file("out.bin")).size(), 5000u);
    // The read is the script's fifth request. It asks for 4000 bytes of a 3000-byte file, so only
    // the first 3000 are compared.
    EXPECT_EQ(slice(console.read("pcdrv.5.bin"), 0, 3000), test_pattern(3000, 4));
}

} // namespace
