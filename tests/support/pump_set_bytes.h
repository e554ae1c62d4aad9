// pump_set_bytes: a Data Pump dump's bytes for tests and benchmarks that look at real dumps
// directly: a whole file, a big-endian field, and the files of a multi-file set joined into the
// one stream of blocks their data forms.
//
// Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The whole file; empty when it cannot be read.
std::string pump_file_bytes(const std::string& path);

// The big-endian 64-bit field at `at` (segment header fields); at + 8 must lie inside.
uint64_t pump_be64(std::string_view bytes, uint64_t at);

// The files of a set, in the order of their numbers, as one dump: the first file whole, then
// each later file without its header block (block 0; its block size at bytes 35-38), since the
// data of file k goes on in file k+1's block 1. Empty when a file cannot be read.
std::string pump_joined_set(const std::vector<std::string>& paths);
