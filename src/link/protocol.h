#pragma once
#include <cstdint>

// The bytes the monitor and the host exchange: every code and size that both sides must
// agree on. Host behaviour (budgets, timeouts, how far ahead to write) lives elsewhere.

namespace ferrule {

// Host commands: the code byte of the frame the host sends.
constexpr uint8_t CMD_RESET = 'R';    // reset the console; no data phase
constexpr uint8_t CMD_UPLOAD = 'U';   // count bytes to console memory at address
constexpr uint8_t CMD_DOWNLOAD = 'D'; // count bytes from console memory at address
constexpr uint8_t CMD_EXECUTE = 'E';  // the program's exec info follows; the monitor runs it
constexpr uint8_t CMD_FLASH = 'F';    // count pages, uploaded to address, into the flash

// CMD_FLASH counts the image in pages of the cartridge's flash, of this many bytes.
constexpr uint32_t FLASH_PAGE_SIZE = 128;

// The answer to a frame, from the side that received it: taken, or refused.
constexpr uint8_t REPLY_GOOD = 'G';
constexpr uint8_t REPLY_BAD = 'B';

// The host's verdict on a block: it held, go on; or it was damaged, send it again.
constexpr uint8_t BLOCK_NEXT = 'N';
constexpr uint8_t BLOCK_AGAIN = 'A';

// A data phase moves its payload in blocks of at most BLOCK_SIZE bytes; after each the
// console sends its CRC-8 of the block and the host answers with a verdict. Unless
// written whole (link_context::writes), a block crosses the adapter in pieces of at
// most PIECE_SIZE bytes.
constexpr uint32_t BLOCK_SIZE = 2048;
constexpr int PIECE_SIZE = 128;

// Among the console's text, this byte starts a request of the running program for the
// host's files; a frame follows, its code one of PCDRV_*.
constexpr uint8_t PCDRV_ESCAPE = 0x10;

// The host-file requests.
constexpr uint8_t PCDRV_INIT = 'I';   // the program starts using the host's files
constexpr uint8_t PCDRV_CREATE = 'C'; // create a file, its name in a data phase
constexpr uint8_t PCDRV_OPEN = 'O';   // open a file, its name in a data phase
constexpr uint8_t PCDRV_CLOSE = 'c';  // close a handle
constexpr uint8_t PCDRV_READ = 'R';   // bytes from a handle to the console, in a data phase
constexpr uint8_t PCDRV_WRITE = 'W';  // bytes from the console to a handle, in a data phase
constexpr uint8_t PCDRV_SEEK = 'S';   // move a handle's position

// The reply to a host-file request that failed.
constexpr uint32_t PCDRV_FAILED = 0xFFFFFFFF;

} // namespace ferrule
