/*
 * Hands adapter calls on to the peer and returns its results unchanged; the double holds the peer
 * by reference, so the peer must outlive it.
 */
#include "adapter_double.h"

#include <cstdio>

using namespace ferrule;

int adapter_peer::list(std::vector<adapter_info> &found) {
    adapter_info one;
    one.place = {1, 2};
    snprintf(one.serial, sizeof one.serial, "DOUBLE01");
    snprintf(one.description, sizeof one.description, "FT232R USB UART");
    one.serial_read = true;
    one.description_read = true;
    // Replaces whatever the caller's vector held, so listing twice still leaves one entry,
    // matching the count returned.
    found.assign(1, one);
    return 1;
}

int adapter_double::list(std::vector<adapter_info> &found) {
    return peer_.list(found);
}

void adapter_double::choose(adapter_place place) {
    peer_.choose(place);
}

int adapter_double::open() {
    return peer_.open();
}

int adapter_double::close() {
    return peer_.close();
}

int adapter_double::flush() {
    return peer_.flush();
}

int adapter_double::set_latency(int milliseconds) {
    return peer_.set_latency(milliseconds);
}

void adapter_double::set_write_transfer(int bytes) {
    peer_.set_write_transfer(bytes);
}

int adapter_double::read(uint8_t *data, int size) {
    // Counted before the peer runs, so its result cannot affect the count.
    ++counts.reads;
    return peer_.read(data, size);
}

int adapter_double::write(const uint8_t *data, int size) {
    // Adds one per call whatever the size: 300 bytes written as 128, 128 and 44 count as 3, in one
    // call as 1.
    ++counts.writes;
    return peer_.write(data, size);
}

const char *adapter_double::error_text() {
    return peer_.error_text();
}
