#pragma once
// One run's directories: the virtual console's and the host's, removed afterwards.
#include <chrono>
#include <string>

#include "support/console_dir.h"

struct scratch {
    console_dir console;
    std::string host = make_temp_dir();
    scratch() = default;
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
    ~scratch() { remove_tree(host); }
    std::string file(const std::string &name) const { return host + "/" + name; }
};

// A hang detector, not a verdict on speed: runs end by themselves, or are ended once
// they have reached what they were waiting for, long before this.
constexpr std::chrono::milliseconds RUN_BOUND{120000};
