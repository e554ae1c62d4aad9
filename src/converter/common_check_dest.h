#pragma once
#include <string>

// Throws tk_exception (level 1) when a script destination names a folder, an existing read-only
// file or a file in a folder that does not exist. Both front ends check a script name with it.
void common_check_dest(const std::u16string& destination);
