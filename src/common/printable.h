#pragma once
#include <string>

namespace ferrule {

// Text from a device, the console or the user, safe to print on a terminal: printable
// ASCII as it is, a backslash and a double quote escaped, any other byte as \xHH.
std::string printable(const char *text);

} // namespace ferrule
