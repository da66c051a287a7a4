#pragma once
// Text files between the host and CP/M: CP/M ends lines with CR LF and marks
// the end of text with ^Z (0x1A), since a file is a whole number of 128-byte
// records.

#include <cstddef>
#include <cstdint>
#include <vector>

// Host text to CP/M: every LF not already preceded by CR becomes CR LF, and a
// ^Z ends it (padding the last record is the file system's business).
std::vector<uint8_t> HostTextToCpm(const std::vector<uint8_t>& host);
// CP/M text to the host: everything from the first ^Z on is dropped and CR LF
// becomes LF (a lone CR stays).
std::vector<uint8_t> CpmTextToHost(const std::vector<uint8_t>& cpm);
