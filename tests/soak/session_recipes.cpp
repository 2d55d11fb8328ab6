/*
 * Builds randomised transfer runs together with the result each must have. A plan function draws
 * sizes, addresses and contents from the random_source, writes the input files, and returns a
 * command_plan holding the arguments, the expected bytes and the traffic the commands cause. Thin
 * wrappers fix the `readable` choice, so that plain and read-back sessions share one builder, and
 * the table at the end ties each name to its function. The draws come from one sequence, so adding
 * or moving one changes what the same seed produces after it.
 */
#include "soak/session_recipes.h"

#include <algorithm>
#include <cstdio>

#include "support/test_bytes.h"

namespace {

// As a RAM offset the window starts at 0x20000, and with VRAM_SIZE of 0x100000 it ends at
// 0x120000, the lowest offset a readable pick may return.
constexpr uint32_t VRAM_BASE = 0x80020000;
// Downloads read VRAM inside this window of RAM offsets, so RAM checks stay above it.
constexpr uint32_t RAM_ABOVE_VRAM = (VRAM_BASE - 0x80000000) + static_cast<uint32_t>(VRAM_SIZE);
constexpr uint32_t DEFAULT_ADDRESS = 0x80010000;

// A RAM offset where `size` bytes fit, above the VRAM window when `readable`.
uint32_t pick_ram_offset(random_source &rng, uint32_t size, bool readable) {
    // The upper bound keeps the last byte inside RAM: 12000 bytes may start no higher than 2097152
    // - 12000 = 2085152. The lower bound is 0x10000 when nothing is read back, which matches the
    // default address.
    const uint32_t lowest = readable ? RAM_ABOVE_VRAM : 0x10000;
    return static_cast<uint32_t>(rng.between(lowest, RAM_SIZE - size));
}

// The address text for "-a", with or without "0x".
std::string address_text(random_source &rng, uint32_t address) {
    char text[16];
    snprintf(text, sizeof text, rng.chance(50) ? "0x%08X" : "%X", address);
    return text;
}

// KSEG0, KSEG1 or KUSEG: all three see the same RAM.
uint32_t pick_segment(random_source &rng) {
    // KSEG0 fills two of the four slots, so it is drawn more often than either other segment.
    static const uint32_t segments[] = {0x80000000, 0x80000000, 0xA0000000, 0x00000000};
    return segments[rng.below(std::size(segments))];
}

// The run writes `name` whole or not at all; half the time a file of that name is there.
void maybe_earlier_file(random_source &rng, const session_files &files, const std::string &name) {
    if (rng.chance(50)) write_file(files.file(name), rng.fill(rng.below(300)));
}

void add_reset(command_plan &plan, random_source &rng) {
    plan.reset = true;
    // The switch goes before or after the whole argument list, never between an option and its
    // value. The list must therefore be complete when this is called, as it is in
    // plan_reset_upload.
    plan.args.insert(rng.chance(50) ? plan.args.begin() : plan.args.end(), "-r");
    plan.extent.add_command(0, false);
    // The reset costs one more open and close of the adapter, on top of what the extent already
    // counts.
    ++plan.extent.opens;
    ++plan.extent.closes;
}

// `readable`: the bytes land where a read-back sees RAM, as a --verify run needs them.
command_plan upload(random_source &rng, const session_files &files, bool readable) {
    command_plan plan;
    const uint32_t size = rng.length(12000);
    const bytes data = rng.fill(size);
    write_file(files.file("in.bin"), data);
    const uint32_t offset = pick_ram_offset(rng, size, readable);
    // A default address means that -a is left out. It suits read-back runs too: 12000 bytes from
    // offset 0x10000 end at 0x12EE0, short of the VRAM window at 0x20000.
    const bool default_address = offset == 0x10000 || rng.chance(10);
    const uint32_t address = default_address ? DEFAULT_ADDRESS : pick_segment(rng) | offset;
    plan.args = {"-u", "-f", files.file("in.bin")};
    if (!default_address) plan.args.insert(plan.args.end(), {"-a", address_text(rng, address)});
    plan.upload = ram_delivery{address, data};
    plan.extent.add_command(size, true);
    return plan;
}

command_plan plan_upload(random_source &rng, const session_files &files, const bytes &) {
    return upload(rng, files, false);
}

command_plan plan_upload_readable(random_source &rng, const session_files &files, const bytes &) {
    return upload(rng, files, true);
}

command_plan plan_reset(random_source &rng, const session_files &, const bytes &) {
    command_plan plan;
    add_reset(plan, rng);
    return plan;
}

command_plan plan_reset_upload(random_source &rng, const session_files &files, const bytes &) {
    command_plan plan = upload(rng, files, false);
    add_reset(plan, rng);
    return plan;
}

command_plan plan_download(random_source &rng, const session_files &files, const bytes &ram) {
    command_plan plan;
    // At least one byte: "-s 0" is refused before anything runs (a command-line test).
    const uint32_t size = std::max<uint32_t>(rng.length(12000), 1);
    // A download always reads back, so its offset must lie above the VRAM window.
    const uint32_t offset = pick_ram_offset(rng, size, true);
    const uint32_t address = pick_segment(rng) | offset;
    maybe_earlier_file(rng, files, "out.bin");
    plan.output = "out.bin";
    // The expected contents come from the RAM as it was before the run, at the plain offset,
    // whichever segment the address names.
    plan.download = slice(ram, offset, size);
    plan.args = {"-d",
                 "-f",
                 files.file("out.bin"),
                 "-a",
                 address_text(rng, address),
                 "-s",
                 std::to_string(size)};
    plan.extent.add_command(size, false);
    return plan;
}

command_plan execute(random_source &rng, const session_files &files, bool readable) {
    command_plan plan;
    const uint32_t body = rng.length(10000);
    // A 2048-byte header precedes the body. It stays random except for the signature and the two
    // fields written below.
    bytes exe = rng.fill(2048 + body);
    const uint32_t load = 0x80000000 | pick_ram_offset(rng, body, readable);
    const std::string signature = "PS-X EXE";
    std::copy(signature.begin(), signature.end(), exe.begin());
    // Load address and body size are stored little-endian at 24 and 28: 0x80123456 becomes 56 34
    // 12 80.
    for (size_t i = 0; i < 4; ++i) {
        exe[24 + i] = static_cast<uint8_t>(load >> (8 * i));
        exe[28 + i] = static_cast<uint8_t>(body >> (8 * i));
    }
    write_file(files.file("demo.exe"), exe);
    plan.args = {"-e", "-f", files.file("demo.exe")};
    plan.upload = ram_delivery{load, slice(exe, 2048, body)};
    // These are bytes 16 to 75 of the file, so the load address and the body size are among them.
    plan.exec_header = slice(exe, 16, EXEC_HEADER_SIZE);
    plan.extent.add_command(body, true);
    plan.extent.add_command(EXEC_HEADER_SIZE, true);
    return plan;
}

command_plan plan_execute(random_source &rng, const session_files &files, const bytes &) {
    return execute(rng, files, false);
}

command_plan plan_execute_readable(random_source &rng, const session_files &files,
                                   const bytes &) {
    return execute(rng, files, true);
}

command_plan flash(random_source &rng, const session_files &files, bool readable) {
    command_plan plan;
    const uint32_t size = rng.length(6000);
    const bytes image = rng.fill(size);
    write_file(files.file("cart.rom"), image);
    // Rounds up to whole pages: 6000 bytes take 47 pages, 128 bytes take one, and an empty image
    // takes none.
    const uint32_t pages = (size + 127) / 128;
    const bool default_address = rng.chance(30);
    // Room is reserved for whole pages, not just the image, so that a partly filled last page
    // still lies inside RAM.
    const uint32_t address =
        default_address ? DEFAULT_ADDRESS : 0x80000000 | pick_ram_offset(rng, pages * 128, readable);
    plan.args = {"-w", "-f", files.file("cart.rom")};
    if (!default_address) plan.args.insert(plan.args.end(), {"-a", address_text(rng, address)});
    plan.upload = ram_delivery{address, image};
    plan.flash = flash_burn{address, pages};
    plan.extent.add_command(size, true);
    plan.extent.add_command(0, false);
    return plan;
}

command_plan plan_flash(random_source &rng, const session_files &files, const bytes &) {
    return flash(rng, files, false);
}

command_plan plan_flash_readable(random_source &rng, const session_files &files, const bytes &) {
    return flash(rng, files, true);
}

command_plan plan_vram(random_source &rng, const session_files &files, const bytes &) {
    command_plan plan;
    const int x = static_cast<int>(rng.below(1024)), y = static_cast<int>(rng.below(512));
    // The rectangle may touch the right and bottom edges of the 1024 by 512 area but not cross
    // them: at x = 1000 the width is at most 24.
    const int w = static_cast<int>(rng.between(1, std::min(48, 1024 - x)));
    const int h = static_cast<int>(rng.between(1, std::min(10, 512 - y)));
    plan.rect = vram_rect{x, y, w, h};
    maybe_earlier_file(rng, files, "shot.png");
    plan.output = "shot.png";
    plan.args = {
        "-v", std::to_string(x),     std::to_string(y), std::to_string(w), std::to_string(h),
        "-f", files.file("shot.png")};
    // The first five arguments are -v and its four numbers. Rotating by five puts -f and its path
    // first and keeps each option with its values.
    if (rng.chance(50)) std::rotate(plan.args.begin(), plan.args.begin() + 5, plan.args.end());
    plan.vram = rng.fill(VRAM_SIZE);
    files.console.write("vram.bin", plan.vram);
    // Each line is a command of its own with two bytes per pixel: a 48 by 10 rectangle makes ten
    // commands of 96 bytes.
    for (int line = 0; line < h; ++line)
        plan.extent.add_command(2 * static_cast<uint64_t>(w), false);
    return plan;
}

} // namespace

// The table is built on the first call and shared afterwards. Names must be distinct, because
// soak_seed takes the first match, and it passes the row's position along with the seed, so moving
// or inserting a row changes the number given to the rows after it and to pcdrv.
const std::vector<session_recipe> &session_recipes() {
    // A row with `verify` set is the same session with its transfer read back.
    static const std::vector<session_recipe> recipes = {
        {"reset", plan_reset, false},     {"reset-upload", plan_reset_upload, false},
        {"upload", plan_upload, false},   {"download", plan_download, false},
        {"execute", plan_execute, false}, {"flash", plan_flash, false},
        {"vram", plan_vram, false},
        // Read back where the monitor answers with RAM, not VRAM.
        {"upload-verify", plan_upload_readable, true},
        {"execute-verify", plan_execute_readable, true},
        {"flash-verify", plan_flash_readable, true},
    };
    return recipes;
}
