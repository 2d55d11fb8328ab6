#pragma once
// Console sessions whose program makes PCDRV requests: building the program,
// running ferrule -c against it, and reading back what the host answered.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_test_util.h"

inline constexpr const char *FAILED = "ffffffff";

// One line of the console's request log.
struct request_record {
    std::string code, answer, reply;
    size_t received = 0;
    int resends = 0;
};

inline std::vector<request_record> request_log(const console_dir &console) {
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

inline std::vector<std::string> replies(const console_dir &console) {
    std::vector<std::string> all;
    for (const auto &record : request_log(console))
        all.push_back(record.reply);
    return all;
}

// Quotes text for the program file.
inline std::string quoted(const std::string &text) {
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
inline std::string name_request(char code, uint32_t access, const std::string &name) {
    return std::string("request ") + code + " " + std::to_string(access) + " " +
           std::to_string(name.size() + 1) + "\ndata " + quoted(name + '\0') + "\n";
}

inline std::string hex8(uint32_t value) {
    char text[9];
    snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Runs ferrule -c -p SERVED with the program, until the program prints "done".
inline run_result run_session(const console_dir &console, const std::string &served,
                              const std::string &program, const std::string &until = "done\n",
                              int signal = 15) {
    console.scenario("program program.txt\nprogram_starts open\n");
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    run_options options;
    options.stop_when_output_has = until;
    options.stop_signal = signal;
    return run_ferrule({"-c", "-p", served}, console, options);
}

inline std::string file_text(const std::string &path) {
    const auto bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}
