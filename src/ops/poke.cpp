#include "common/reporter.h"
#include "ops/memory_text.h"
#include "ops/operation.h"
#include "ops/send_input.h"
#include "ops/verify_upload.h"

namespace ferrule {

// Each write is an upload of its own bytes, through the same path as -u (--fast
// included), read back at once with --verify; the first that fails ends the run, and
// the ones before it stay written.
outcome run_poke(link_context &link, const poke_request &what) {
    for (const poke_write &write : what.writes) {
        const byte_source bytes{.memory = write.bytes.data(), .size = write.bytes.size()};
        const outcome sent = send_input(link, bytes, write.address);
        if (!succeeded(sent)) return sent;
        report(report_level::note, "Poked 0x%X:%s\n", write.address,
               byte_pairs(write.bytes.data(), write.bytes.size()).c_str());
        if (!what.verify) continue;
        const outcome verified = verify_upload(link, bytes, write.address);
        if (!succeeded(verified)) return verified;
    }
    return DONE;
}

} // namespace ferrule
