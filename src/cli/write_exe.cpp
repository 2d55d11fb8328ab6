/*
 * Saves a PS-EXE image to the path in options.exe_output, handing all of it to replace_file and
 * printing either why that failed or what was written.
 */
#include <cstdio>
#include <string>

#include "cli/actions.h"
#include "common/replace_file.h"
#include "exe/psexe.h"

bool write_exe(const cli_options &options, const uint8_t *image) {
    // A negative size turns into a huge value here, so the test below looks at options.size before
    // read_psexe is given this one.
    const auto size = static_cast<size_t>(options.size);
    psexe exe;
    // main has checked the image; the check is repeated so that nothing unchecked is written.
    if (options.size < 0 || read_psexe(image, size, exe) != PSEXE_OK) {
        check_psexe(options.file_path, image, options.size);
        return false;
    }
    std::string error;
    if (!replace_file(options.exe_output, image, size, error)) {
        printf("Unable to write '%s': %s\n", options.exe_output, error.c_str());
        return false;
    }
    printf("Wrote '%s': a PS-EXE of %zu bytes, %u of them loading at 0x%X\n", options.exe_output,
           size, exe.body_size, exe.load_address);
    return true;
}
