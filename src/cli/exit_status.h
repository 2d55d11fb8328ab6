#pragma once

// 0: the run did what was asked. 1: the run failed (adapter, link, input or
// output file, memory). 2: the command line was refused.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_REFUSED = 2;
