// tk_settings_file: the text file that holds the values of one key of the settings store.
//
// tk_reg_key keeps each key in such a file. After a first comment line it holds one value per
// line, "name=type:value", with the types "dword" (decimal), "sz" (narrow text) and "wsz" (wide
// text, kept as UTF-8). Names and texts write the backslash, control characters, '=' (in names)
// and bytes that are not UTF-8 as \xHH, and a lone UTF-16 surrogate of a wide text as \uHHHH, so
// every value reads back exactly. Reading skips lines that do not parse, so a damaged file reads
// as missing values; writing replaces the file atomically by one of mode 0600.
//
// Free functions without state. They do not lock: tk_reg_key serialises the programs that write
// one key with a lock on its folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One stored value, as the settings file holds it.
struct tk_settings_value {
    std::string name;
    uint32_t type = 0;     // tk_reg_dword or tk_reg_sz (tk_reg_key.h)
    bool wide = false;     // a text value set in wide form
    uint32_t number = 0;   // tk_reg_dword
    std::string text;      // narrow text
    std::u16string wtext;  // wide text
};

// The longest text a value may hold, in bytes (wide: half as many code units), so that every
// file written stays far below the size a damaged file is recognised by.
constexpr size_t tk_settings_max_text_bytes = 1u << 20;

// Value names ignore case, as registry names do.
bool tk_same_setting_name(const std::string& a, const std::string& b);

// Reads the values of `file`: lines that do not parse are skipped and the first of two lines
// with one name holds; a file that is no regular file or far too large holds no values. Returns
// 0, or the errno of the failed open or read (ENOENT when the file is missing).
int tk_read_settings_file(const std::string& file, std::vector<tk_settings_value>& values);

// Replaces `file` by the values of the key `key_path`: a temporary file beside it (mode 0600),
// flushed, then renamed over it, so that a reader sees the old file or the new one, never a
// part. A symbolic link (settings kept in a managed dotfile folder) keeps pointing at the
// rewritten file. `folder_fd`, when not -1, is the open folder, flushed after the rename.
// Returns 0 or the errno of the failed step; the old file then stays as it was.
int tk_write_settings_file(const std::string& file, const std::string& key_path,
                           const std::vector<tk_settings_value>& values, int folder_fd);
