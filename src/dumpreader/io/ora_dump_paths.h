// ora_dump_paths: the files a user names as the dump to convert.
//
// The source setting is one text (the console's --src options, the wizard's file page, the "src"
// of a profile and of the settings file). It holds one path, or the paths of a multi-file Data
// Pump set: one path stands as it is; several are each written in double quotes (a quote inside
// doubled) and separated by a space, as in "exp01.dmp" "exp02.dmp". join() and split() are the
// only places that know this form.
//
// A path may be an expdp file name template, as DUMPFILE= takes it: %U stands for the file's
// number in two digits (01 to 99); %L for the number in two digits up to 99 and in as many as it
// needs from 100 on (expdp's form for sets of more than 99 files). Both may be written in lower
// case and more than once in a name (each time the same number); they stand in the file name, not
// in its folder. expand() lists the files of the folder that the template matches.
//
// Free functions without state; any thread.
#pragma once

#include <string>
#include <vector>

namespace ora_dump_paths {

// One text for the source setting.
std::u16string join(const std::vector<std::u16string>& paths);
// The paths of a source setting; empty for an empty text.
std::vector<std::u16string> split(const std::u16string& text);

// Whether the path's file name holds %U or %L.
bool is_template(const std::string& path);
// The files a template stands for, in the order of their numbers (paths in UTF-8, the folder as
// the template gives it); empty when none exists. A path that is no template, or that names an
// existing file as it is written, comes back alone.
std::vector<std::string> expand(const std::string& path);

}  // namespace ora_dump_paths
