#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A scratch directory for one virtual console: its scenario, its persisted RAM,
// VRAM and flash, and the logs it keeps. Removed with everything in it.
class console_dir {
  public:
    console_dir();
    ~console_dir();
    console_dir(const console_dir &) = delete;
    console_dir &operator=(const console_dir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes the scenario, with "wire_log on" unless `wire_log` is false.
    void scenario(const std::string &text, bool wire_log = true) const;
    void write(const std::string &name, const std::vector<uint8_t> &bytes) const;
    std::vector<uint8_t> read(const std::string &name) const;
    std::string read_text(const std::string &name) const;
    bool exists(const std::string &name) const;

  private:
    std::string path_;
};

std::vector<uint8_t> read_file(const std::string &path);
void write_file(const std::string &path, const std::vector<uint8_t> &bytes);
std::string make_temp_dir();
void remove_tree(const std::string &path);
