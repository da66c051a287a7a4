#pragma once
// Counts in the desktop's German texts: thousands grouped by points
// ("72.000 Zeichen"), whatever locale the program runs under; Qt's and the C
// library's locale-aware formatting would follow the user's locale instead.

#include <cstdint>
#include <string>

std::string GermanNumber(uint64_t value);
