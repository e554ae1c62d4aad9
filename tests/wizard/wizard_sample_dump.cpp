// wizard_sample_dump OUT.dmp [BIG_ROWS]: writes the dump that scripts/screenshots shows in the
// wizard: eight tables exported by the user SHOP, one of them (ORDERS) with BIG_ROWS rows
// (default 2000000) so that the conversion page can be seen at work. Exit status 0, or 1 when
// the file cannot be written.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/wizard/wizard_test_dump.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: wizard_sample_dump OUT.dmp [BIG_ROWS]\n");
        return 1;
    }
    try {
        wizard_dump_spec spec;
        spec.rows = 40;
        spec.user = u"SHOP";
        spec.big_rows = argc == 3 ? std::atoi(argv[2]) : 2000000;
        write_wizard_dump(argv[1], spec);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wizard_sample_dump: %s\n", error.what());
        return 1;
    }
    return 0;
}
