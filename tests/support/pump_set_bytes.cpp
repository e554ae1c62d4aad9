/*
 * Gives tests raw dump bytes: whole files, big-endian fields, and a multi-file set joined by
 * keeping the first file whole and cutting from each later file the leading block whose size bytes
 * 35-38 hold, most significant byte first.
 */
#include "tests/support/pump_set_bytes.h"

#include <fstream>
#include <iterator>

std::string pump_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint64_t pump_be64(std::string_view bytes, uint64_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + uint64_t(i)]);
    return v;
}

std::string pump_joined_set(const std::vector<std::string>& paths) {
    std::string out;
    for (size_t k = 0; k < paths.size(); ++k) {
        const std::string file = pump_file_bytes(paths[k]);
        // Fewer than 40 bytes leaves no room for that size field, so the whole join fails with an
        // empty string; an unreadable file, read as empty, lands here too.
        if (file.size() < 40)
            return std::string();
        const uint32_t block = static_cast<uint32_t>(static_cast<uint8_t>(file[35])) << 24 |
                               static_cast<uint32_t>(static_cast<uint8_t>(file[36])) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(file[37])) << 8 |
                               static_cast<uint8_t>(file[38]);
        if (k == 0)
            out += file;
        else if (block < file.size())
            out.append(file, block, std::string::npos);
    }
    return out;
}
