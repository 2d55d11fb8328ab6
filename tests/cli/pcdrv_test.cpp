// The TTY console and the PCDRV file server, through the shipped binary: the
// virtual console runs a scripted program that prints text and makes requests,
// and logs what the host answered.
#include <gtest/gtest.h>
#include <map>
#include <sstream>

#include "cli/cli_test_util.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *FAILED = "ffffffff";

// One line of the console's request log.
struct request_record {
    std::string code, answer, reply;
    size_t received = 0;
    int resends = 0;
};

std::vector<request_record> request_log(const console_dir &console) {
    std::vector<request_record> records;
    std::istringstream lines(console.read_text("pcdrv.log"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string req, number, field;
        request_record record;
        fields >> req >> number >> record.code;
        while (fields >> field) {
            const auto eq = field.find('=');
            const auto key = field.substr(0, eq), value = field.substr(eq + 1);
            if (key == "answer") record.answer = value;
            if (key == "reply") record.reply = value;
            if (key == "received") record.received = std::stoul(value);
            if (key == "resends") record.resends = std::stoi(value);
        }
        records.push_back(record);
    }
    return records;
}

std::vector<std::string> replies(const console_dir &console) {
    std::vector<std::string> all;
    for (const auto &record : request_log(console))
        all.push_back(record.reply);
    return all;
}

// Quotes text for the program file.
std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\0') {
            out += "\\0";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// A create or open request carrying `name` and its terminating 0.
std::string name_request(char code, uint32_t access, const std::string &name) {
    return std::string("request ") + code + " " + std::to_string(access) + " " +
           std::to_string(name.size() + 1) + "\ndata " + quoted(name + '\0') + "\n";
}

std::string hex8(uint32_t value) {
    char text[9];
    snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Runs ferrule -c -p SERVED with the program, until the program prints "done".
run_result run_session(const console_dir &console, const std::string &served,
                       const std::string &program, const std::string &until = "done\n",
                       int signal = 15) {
    console.scenario("program program.txt\nprogram_starts open\n");
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    run_options options;
    options.stop_when_output_has = until;
    options.stop_signal = signal;
    return run_ferrule({"-c", "-p", served}, console, options);
}

std::string file_text(const std::string &path) {
    const auto bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

TEST(Pcdrv, EachRequestGetsItsReply) {
    console_dir console;
    host_dir served;
    fs::create_directory(served.file("sub"));
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    write_file(served.file("in.txt"), std::vector<uint8_t>(forty.begin(), forty.end()));

    std::string program = "text \"boot\\n\"\n"
                          "request I 0 0\n" +                              // 0
                          name_request('C', 0, "sub\\new.txt") +           // 2
                          "request W 2 5\ndata \"hello\"\n" +              // 5
                          name_request('O', 0, "in.txt") +                 // 3
                          "request R 3 100\n"                              // 40, 100 bytes move
                          "request S 3 10\n"                               // 10
                          "request S 0x01000003 -5\n"                      // 5
                          "request S 0x02000003 -4\n"                      // 36
                          "request S 0x02000003 0\n"                       // 40
                          "request S 0x00000013 0\n"                       // bad handle
                          "request I 0 0\n"                                // 0, files stay open
                          "request W 2 3\ndata \"abc\"\n"                  // 3
                          "request c 2 0\n"                                // 0
                          + name_request('O', 1, "out.txt") +              // 2 again
                          "request c 0 0\nrequest c 1 0\nrequest c 16 0\n" // failed x3
                          "request W 9 4\ndata \"zzzz\"\n"                 // failed after the data
                          "request R 9 4 nodata\n"                         // failed, no data phase
                          "request X 1 2\n"                                // failed
                          + name_request('O', 0, "missing.txt") +          // failed, no slot used
                          name_request('O', 2, "in.txt") +                 // 4
                          "text \"done\\n\"\n";
    const auto run = run_session(console, served.path, program);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, banner() + "No file specified.\nboot\ndone\n");
    EXPECT_EQ(replies(console),
              (std::vector<std::string>{"00000000", "00000002", "00000005", "00000003", "00000028",
                                        "0000000a", "00000005", "00000024", "00000028", FAILED,
                                        "00000000", "00000003", "00000000", "00000002", FAILED,
                                        FAILED,     FAILED,     FAILED,     FAILED,     FAILED,
                                        FAILED,     "00000004"}));
    for (const auto &record : request_log(console))
        EXPECT_EQ(record.answer, "G");
    // Read of 100 with 40 left: the file's 40 bytes, then zeros.
    auto expected_read = std::vector<uint8_t>(forty.begin(), forty.end());
    expected_read.resize(100, 0);
    EXPECT_EQ(console.read("pcdrv.5.bin"), expected_read);
    // The bad-handle write still took its data: otherwise every later reply would be out of step.
    EXPECT_EQ(file_text(served.file("sub/new.txt")), "helloabc");
    EXPECT_TRUE(fs::exists(served.file("out.txt")));
    EXPECT_FALSE(fs::exists(served.file("missing.txt")));
}

TEST(Pcdrv, AtMostFourteenFilesAreOpen) {
    console_dir console;
    host_dir served;
    std::string program;
    // std::string("f") rather than "f" + ...: GCC 12, optimising, takes the literal prepended to a
    // temporary for an overlapping memcpy (a false -Wrestrict).
    for (int i = 0; i < 15; ++i)
        program += name_request('C', 0, std::string("f") + std::to_string(i));
    program += "request c 7 0\n" + name_request('O', 0, "f0") + "text \"done\\n\"\n";
    run_session(console, served.path, program);
    std::vector<std::string> expected;
    for (uint32_t handle = 2; handle <= 15; ++handle)
        expected.push_back(hex8(handle));
    expected.insert(expected.end(), {FAILED, "00000000", "00000007"});
    EXPECT_EQ(replies(console), expected);
    EXPECT_FALSE(fs::exists(served.file("f14")));
}

TEST(Pcdrv, DamagedAndShortFramesKeepTheConsoleGoing) {
    console_dir console;
    host_dir served;
    // 'I' with fields "ABCD" and "EFGH": cut after four bytes, the rest arrives as text.
    const std::string program = "text \"one\\n\"\n"
                                "request I 0 0 bad_crc\n"
                                "text \"two\\n\"\n"
                                "request I 0x41424344 0x45464748 short 4\n"
                                "text \"\\nthree\\n\"\n"
                                "request I 0 0\n"
                                "text \"done\\n\"\n";
    const auto run = run_session(console, served.path, program);
    const auto log = request_log(console);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].answer, "B");
    EXPECT_EQ(log[0].reply, "none");
    EXPECT_EQ(log.back().reply, "00000000");
    const auto late = run.out.find("two\nDEFGH");
    ASSERT_NE(late, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nthree\ndone\n", late), std::string::npos);
}

TEST(Pcdrv, DamagedDataBlocksAreResentInBothDirections) {
    console_dir console;
    host_dir served;
    const auto content = test_pattern(3000, 8);
    write_file(served.file("big.bin"), content);
    const std::string program = name_request('C', 0, "written.bin") +               // 2
                                "request W 2 5000 damage_block 2\ndata_pattern\n" + // 5000
                                name_request('O', 0, "big.bin") +                   // 3
                                "request R 3 3000 damage_block 1\n"                 // 3000
                                "text \"done\\n\"\n";
    run_session(console, served.path, program);
    const auto log = request_log(console);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].reply, hex8(5000));
    EXPECT_EQ(log[1].resends, 1);
    EXPECT_EQ(log[3].reply, hex8(3000));
    EXPECT_EQ(log[3].resends, 1);
    std::vector<uint8_t> pattern(5000);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(read_file(served.file("written.bin")), pattern);
    EXPECT_EQ(console.read("pcdrv.4.bin"), content);
}

TEST(Pcdrv, NamesStayInsideTheServedDirectory) {
    console_dir console;
    host_dir outside;
    host_dir served;
    fs::create_directories(served.file("a/b"));
    fs::create_directory(served.file("sub"));
    fs::create_directory_symlink(outside.path, served.file("linked"));
    const std::string escape = outside.file("escaped.txt");
    const std::string program =
        name_request('C', 0, escape) + name_request('O', 0, "/etc/passwd") +
        name_request('C', 0, "..\\..\\x") + name_request('C', 0, "a/../../x") +
        name_request('C', 0, "a/b/../../../x") + name_request('C', 0, "..") +
        name_request('C', 0, "sub\\..\\ok.txt") + name_request('C', 0, "a\\b\\..\\..\\ok2.txt") +
        name_request('C', 0, "linked/through.txt") +
        // No 0 byte within the length, an empty name, and one longer than any path.
        "request C 0 3\ndata \"abc\"\nrequest C 0 0\n"
        "request C 0 5000\ndata_pattern\n" +
        name_request('C', 0, "after.txt") + "text \"done\\n\"\n";
    run_session(console, served.path, program);
    EXPECT_EQ(replies(console), (std::vector<std::string>{
                                    FAILED, FAILED, FAILED, FAILED, FAILED, FAILED, "00000002",
                                    "00000003", "00000004", FAILED, FAILED, FAILED, "00000005"}));
    EXPECT_FALSE(fs::exists(escape));
    EXPECT_FALSE(fs::exists(fs::path(served.path).parent_path() / "x"));
    EXPECT_TRUE(fs::exists(served.file("ok.txt")));
    EXPECT_TRUE(fs::exists(served.file("ok2.txt")));
    EXPECT_TRUE(fs::exists(outside.file("through.txt")));
    EXPECT_TRUE(fs::exists(served.file("after.txt")));
}

TEST(Pcdrv, InterruptedSessionKeepsEveryWrittenByte) {
    for (int signal : {2, 15, 1}) {
        console_dir console;
        host_dir served;
        const std::string program = name_request('C', 0, "log.txt") +
                                    "request W 2 6\ndata \"first\\n\"\n"
                                    "request W 2 7\ndata \"second\\n\"\n"
                                    "text \"written\\n\"\n";
        const auto run = run_session(console, served.path, program, "written\n", signal);
        EXPECT_EQ(run.status, 128 + signal);
        EXPECT_EQ(run.out, banner() + "No file specified.\nwritten\n");
        EXPECT_EQ(file_text(served.file("log.txt")), "first\nsecond\n");
        EXPECT_EQ(adapter_ops(console).back(), "free") << signal;
    }
}

} // namespace
