#pragma once

// Stays attached to the console: prints every byte it sends and serves its file
// requests, until SIGINT, SIGTERM or SIGHUP ends the process with 128 + the signal.
[[noreturn]] void console_loop();
