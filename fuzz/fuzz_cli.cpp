// Argument vectors into parse_options: the input is split at 0 bytes into arguments.
// Whatever it accepts must be a command the actions can carry out: a VRAM rectangle
// inside VRAM with at least one pixel, a size that is not negative and is the number
// given, and file names that are arguments.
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
        if (text == arg) return true;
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
    for (int i = 1; i < argc; ++i)
        parse_hex(argv[i]);

    cli_options options;
    if (!parse_options(argc, argv.data(), options)) return 0;
    if (options.mode == MODE_VRAM &&
        (options.x < 0 || options.y < 0 || options.w < 1 || options.h < 1 ||
         options.x + options.w > VRAM_WIDTH || options.y + options.h > VRAM_HEIGHT))
        finding("an accepted VRAM rectangle is not inside VRAM");
    if (options.size < 0) finding("an accepted size is negative");
    // The options are read left to right, values skipped: the last "-s" read sets the size.
    const char *size_text = nullptr;
    for (int i = 1; i < argc;) {
        const char letter = argv[i][1];
        if (letter == 's') size_text = argv[i + 1];
        if (letter == 'v') i += 4;
        i += strchr("afps", letter) != nullptr && letter != '\0' ? 2 : 1;
    }
    if (size_text != nullptr && strtol(size_text, nullptr, 10) != options.size)
        finding("the size taken is not the number given");
    if (options.file_path != nullptr && !is_argument(options.file_path, argv))
        finding("file name is no argument");
    if (options.pcdrv_path != nullptr && !is_argument(options.pcdrv_path, argv))
        finding("PCDRV path is no argument");
    return 0;
}
