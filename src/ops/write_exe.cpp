#include "ops/write_exe.h"

#include "common/printable.h"
#include "common/reporter.h"
#include "common/stop_signals.h"
#include "exe/psexe.h"

namespace ferrule {

outcome write_exe(std::span<const uint8_t> image, const char *source, const output_file &out) {
    psexe exe;
    // The image has been checked; the check is repeated so that nothing unchecked is written.
    if (read_psexe(image.data(), image.size(), exe) != PSEXE_OK) {
        check_psexe(source, image.data(), static_cast<int32_t>(image.size()));
        return FAILED;
    }
    file_error error;
    const outcome written = write_output(out, image.data(), image.size(), error);
    if (written.kind == outcome_kind::failed && stopped_in_call(error.code))
        return stopped_by(*stop_signal_flag());
    if (written.kind == outcome_kind::failed)
        report(report_level::failure, "Unable to write '%s': %s\n", printable(out.path).c_str(),
               describe(error));
    if (!succeeded(written)) return written;
    report(report_level::note, "Wrote '%s': a PS-EXE of %zu bytes, %u of them loading at 0x%X\n",
           printable(out.path).c_str(), image.size(), exe.body_size, exe.load_address);
    return DONE;
}

} // namespace ferrule
