#pragma once
#include <cstdint>

// Requests the console's program makes of the host's files: the frame's code byte.
constexpr uint8_t PCDRV_INIT = 'I';
constexpr uint8_t PCDRV_CREATE = 'C';
constexpr uint8_t PCDRV_OPEN = 'O';
constexpr uint8_t PCDRV_CLOSE = 'c';
constexpr uint8_t PCDRV_READ = 'R';
constexpr uint8_t PCDRV_WRITE = 'W';
constexpr uint8_t PCDRV_SEEK = 'S';

// The general failure answer.
constexpr uint32_t PCDRV_FAILED = 0xFFFFFFFF;

// Reads one request frame (the escape byte has been read), answers it and
// carries it out against the files below the current directory. Prints nothing.
void pcdrv_handle_request();

// Flushes and closes every host file the console has open.
void pcdrv_close_all();
