// Argument vectors into parse_options: the input is split at 0 bytes into arguments.
// Whatever it accepts must be a command the actions can carry out: a VRAM rectangle
// inside VRAM with at least one pixel, a size that is not negative, and file names
// taken from the arguments (whole, or after "=" in a long option).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace {

[[noreturn]] void finding(const char *what) {
    fprintf(stderr, "fuzz_cli: %s\n", what);
    abort();
}

bool is_argument(const char *text, const std::vector<char *> &argv) {
    for (const char *arg : argv)
        if (arg != nullptr && text >= arg && text <= arg + strlen(arg)) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Refusals are printed; they are not what is looked at.
    if (freopen("/dev/null", "w", stdout) == nullptr) finding("freopen");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> words(1, "ferrule");
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty()) words.push_back(word);
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    find_info_request(argc, argv.data());

    cli_options options;
    if (!parse_options(argc, argv.data(), options)) return 0;
    if (options.mode == MODE_VRAM &&
        (options.x < 0 || options.y < 0 || options.w < 1 || options.h < 1 ||
         options.x + options.w > VRAM_WIDTH || options.y + options.h > VRAM_HEIGHT))
        finding("an accepted VRAM rectangle is not inside VRAM");
    if (options.size < 0) finding("an accepted size is negative");
    if (options.file_path != nullptr && !is_argument(options.file_path, argv))
        finding("file name is no argument");
    if (options.pcdrv_path != nullptr && !is_argument(options.pcdrv_path, argv))
        finding("PCDRV path is no argument");
    return 0;
}
