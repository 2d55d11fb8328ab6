#pragma once
#include <cstddef>
#include <cstdint>

// Receives a file name of `length` bytes (its terminating 0 counted) from the
// console. Returns false when the data phase broke off. Otherwise `usable` says
// whether `name` now holds a path the console may use: one that fits, ends with
// a 0 byte, and stays inside the served directory once "\" reads as "/".
bool receive_name(uint32_t length, char *name, size_t capacity, bool &usable);

// Turns "\" into "/" up to the terminating 0 and tells whether the result is a
// relative path that never climbs above its starting directory.
bool confine_name(char *name);
