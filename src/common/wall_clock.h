#pragma once
#include <string>

namespace ferrule {

// The local date and time with its offset from UTC, ISO 8601: "2027-01-04T14:22:01+00:00".
// For the records of a run (--log, --junit), which are read by people and tools elsewhere.
std::string local_time_iso8601();

} // namespace ferrule
