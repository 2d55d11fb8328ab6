// ftdi_probe STEP...: drives the adapter through the real libftdi1 one step at a time and
// prints what each call returned, one line per step, for the emulated adapter's own tests.
//   open | close | flush             the call's result
//   latency MS                       ftdi_set_latency_timer's result and error text
//   get_latency                      ftdi_get_latency_timer's result and the value
//   write HEX                        ftdi_write_data's result
//   read N                           one ftdi_read_data of N bytes: result and bytes
//   gather N                         reads until N bytes came: the bytes and the empty reads
//                                    on the way (gives up after 100000 of them)
//   upload N                         an upload of N bytes to 0x80000000 as a patient host
//                                    would make it: frame, then blocks of up to 2048 bytes,
//                                    each one write, its CRC gathered, "N" written
#include <ftdi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

ftdi_context *ftdi = nullptr;

std::string hex(const std::uint8_t *bytes, int n) {
    std::string text;
    char two[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

std::vector<std::uint8_t> unhex(const char *text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; text[i] != '\0' && text[i + 1] != '\0'; i += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(std::strtoul(std::string(text + i, 2).c_str(), nullptr, 16)));
    return bytes;
}

std::uint8_t crc8(const std::uint8_t *bytes, std::size_t n) {
    std::uint8_t crc = 0xFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>(crc & 1 ? (crc >> 1) ^ 0x8C : crc >> 1);
    }
    return crc;
}

// Reads until n bytes came; false on an error or when the console stays silent.
bool gather(std::uint8_t *into, int n, long &empty) {
    empty = 0;
    for (int got = 0; got < n;) {
        const int r = ftdi_read_data(ftdi, into + got, n - got);
        if (r < 0) return false;
        if (r == 0 && ++empty > 100000) return false;
        got += r;
    }
    return true;
}

bool write_all(const std::uint8_t *bytes, int n) {
    return ftdi_write_data(ftdi, bytes, n) == n;
}

int upload(std::uint32_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::uint32_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 11));
    std::uint8_t frame[10] = {'U', 0x80, 0x00, 0x00, 0x00};
    for (int i = 0; i < 4; ++i)
        frame[5 + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    frame[9] = crc8(frame, 9);
    std::uint8_t answer = 0;
    long empty = 0, all_empty = 0;
    if (!write_all(frame, 10) || !gather(&answer, 1, empty) || answer != 'G') return 1;
    all_empty += empty;
    for (std::uint32_t at = 0; at < size;) {
        const int block = static_cast<int>(size - at < 2048 ? size - at : 2048);
        std::uint8_t crc = 0;
        const std::uint8_t next = 'N';
        if (!write_all(data.data() + at, block) || !gather(&crc, 1, empty) ||
            crc != crc8(data.data() + at, static_cast<std::size_t>(block)) || !write_all(&next, 1))
            return 1;
        all_empty += empty;
        at += static_cast<std::uint32_t>(block);
    }
    std::printf("upload %u %ld\n", size, all_empty);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    ftdi = ftdi_new();
    if (ftdi == nullptr) return 2;
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const char *arg = i + 1 < argc ? argv[i + 1] : "0";
        if (step == "open") {
            std::printf("open %d\n", ftdi_usb_open(ftdi, 0x0403, 0x6001));
        } else if (step == "close") {
            std::printf("close %d\n", ftdi_usb_close(ftdi));
        } else if (step == "flush") {
            std::printf("flush %d\n", ftdi_tcioflush(ftdi));
        } else if (step == "latency") {
            const int r = ftdi_set_latency_timer(ftdi, static_cast<unsigned char>(std::atoi(arg)));
            const char *error = ftdi_get_error_string(ftdi);
            std::printf("latency %d %s\n", r, error != nullptr ? error : "(none)");
            ++i;
        } else if (step == "get_latency") {
            unsigned char value = 0;
            const int r = ftdi_get_latency_timer(ftdi, &value);
            std::printf("get_latency %d %u\n", r, value);
        } else if (step == "write") {
            const std::vector<std::uint8_t> bytes = unhex(arg);
            std::printf("write %d\n",
                        ftdi_write_data(ftdi, bytes.data(), static_cast<int>(bytes.size())));
            ++i;
        } else if (step == "read") {
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::atoi(arg)));
            const int r = ftdi_read_data(ftdi, buffer.data(), static_cast<int>(buffer.size()));
            std::printf("read %d %s\n", r, hex(buffer.data(), r > 0 ? r : 0).c_str());
            ++i;
        } else if (step == "gather") {
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::atoi(arg)));
            long empty = 0;
            const bool ok = gather(buffer.data(), static_cast<int>(buffer.size()), empty);
            std::printf("gather %s %s %ld\n", ok ? "ok" : "failed",
                        hex(buffer.data(), static_cast<int>(buffer.size())).c_str(), empty);
            ++i;
        } else if (step == "upload") {
            if (upload(static_cast<std::uint32_t>(std::atol(arg))) != 0)
                std::printf("upload failed\n");
            ++i;
        } else {
            std::fprintf(stderr, "ftdi_probe: unknown step %s\n", step.c_str());
            return 2;
        }
    }
    ftdi_free(ftdi);
    return 0;
}
