#pragma once
// Console sessions whose program makes PCDRV requests: building the program,
// running ferrule -c against it, and reading back what the host answered.
#include <string>
#include <vector>

#include "cli/cli_test_util.h"
#include "support/pcdrv_log.h"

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

// Runs ferrule -c -p SERVED with the program, until the program prints "done".
inline run_result run_session(const console_dir &console, const std::string &served,
                              const std::string &program, const std::string &until = "done\n",
                              int signal = 15, const transport &via = TRANSPORTS[0],
                              const std::vector<std::string> &extra = {}) {
    console.scenario("program program.txt\nprogram_starts open\n");
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    run_options options;
    options.stop_when_output_has = until;
    options.stop_signal = signal;
    options.through_usb = via.usb;
    std::vector<std::string> args = extra;
    args.insert(args.end(), {"-c", "-p", served});
    return run_ferrule(args, console, options);
}

inline std::string file_text(const std::string &path) {
    const auto bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}
