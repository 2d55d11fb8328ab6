/*
 * Gives a test its own directory on disk and the whole-file reads and writes that go with it. A
 * console_dir creates its directory on construction, resolves names inside it, and deletes the
 * tree on destruction; the free functions do the same work for directories and files outside one.
 */
#include "support/console_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

std::string make_temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "ferrule-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern becomes the path of the new
    // directory.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void remove_tree(const std::string &path) {
    // Errors are dropped because destructors call this. Owner rights are added to the top
    // directory first, since a read-only one would keep its entries from being deleted.
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

// In one read: console memory is megabytes, and byte by byte is slow in a sanitized build.
std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // A file that cannot be opened reads the same as an empty one.
    if (!in) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Keeps only the bytes actually read, should the file turn out shorter than its measured size.
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

console_dir::console_dir() : path_(make_temp_dir()) {
    scenario("");
}

console_dir::~console_dir() {
    remove_tree(path_);
}

void console_dir::scenario(const std::string &text, bool wire_log) const {
    std::ofstream out(file("scenario"), std::ios::trunc);
    out << (wire_log ? "wire_log on\n" : "") << text;
}

void console_dir::write(const std::string &name, const std::vector<uint8_t> &bytes) const {
    write_file(file(name), bytes);
}

std::vector<uint8_t> console_dir::read(const std::string &name) const {
    return read_file(file(name));
}

std::string console_dir::read_text(const std::string &name) const {
    const auto bytes = read(name);
    return {bytes.begin(), bytes.end()};
}

bool console_dir::exists(const std::string &name) const {
    return fs::exists(file(name));
}
