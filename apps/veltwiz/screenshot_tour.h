// The screenshot tour: a hidden mode of veltwiz that walks every page and dialog with a given
// dump (in the dump-script scenario, so no server is needed) and saves a PNG picture of each
// into a folder, for the documentation. Runs on the user-interface thread of a real display
// (Xvfb will do); uses the real pages, the real dump reader and the real conversion.
#pragma once

#include <QString>

// Returns 0 when every picture was saved, 1 otherwise.
int run_screenshot_tour(const QString& folder, const QString& dump_path);
