#pragma once
#include <string>
#include <utility>
#include <vector>

struct runner_result {
    std::string out;
    std::string err;
    int status = -1; // the runner's exit status; -1 when it did not exit by itself
};

// Runs vconsole-usb-run with `args`, with only the variables of `env` (NAME, VALUE) among
// the runner's own (no VCONSOLE_DIR: defaults, nothing saved); once its standard output
// holds `ready`, sends it `signal`.
runner_result run_runner(const std::vector<std::string> &args,
                         const std::vector<std::pair<std::string, std::string>> &env = {},
                         const std::string &ready = "", int signal = 0);
