#pragma once
#include <string>

#include "support/console_dir.h"

// A scratch directory on the host for input and output files, removed with everything in it.
struct host_dir {
    std::string path = make_temp_dir();
    host_dir() = default;
    ~host_dir() { remove_tree(path); }
    host_dir(const host_dir &) = delete;
    host_dir &operator=(const host_dir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
};
