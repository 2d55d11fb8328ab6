#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "support/console_dir.h"

// The reply the host gives a PCDRV request that failed, as the console logs it.
inline constexpr const char *FAILED = "ffffffff";

// One line of the console's request log (pcdrv.log): the request's code, the host's
// answer to its frame, the reply, and how many data bytes came and how many blocks
// were sent again.
struct request_record {
    std::string code, answer, reply;
    size_t received = 0;
    int resends = 0;
};

std::vector<request_record> request_log(const console_dir &console);
// The reply of each request, in order ("none" where none came).
std::vector<std::string> replies(const console_dir &console);
