// make_completions DIR: writes ferrule's completion scripts for bash (ferrule), zsh
// (_ferrule) and fish (ferrule.fish) into DIR, from the option table the binary parses
// with. The build runs it; the scripts are installed from the build tree.
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/option_table.h"
#include "completions/completion_scripts.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_completions DIR\n");
        return 2;
    }
    using namespace ferrule::completions;
    const auto options = ferrule::option_table();
    const struct {
        const char *name;
        std::string text;
    } scripts[] = {
        {"ferrule", bash_script(options)},
        {"_ferrule", zsh_script(options)},
        {"ferrule.fish", fish_script(options)},
    };
    for (const auto &script : scripts) {
        const std::string path = std::string(argv[1]) + "/" + script.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << script.text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "make_completions: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
