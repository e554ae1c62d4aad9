// Where the wizard looks for its help: beside the program in the build folder, under the prefix
// it is installed in (/usr/bin/veltwiz finds /usr/share/doc/veltrane), and, for a program copied
// elsewhere, in the installed documentation; the first that exists is opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/veltwiz/wizard_shell.h"

namespace {

TEST(wizard_help, is_looked_for_beside_the_program_then_under_its_prefix_then_installed) {
    struct help_case {
        std::string program;
        std::vector<std::string> first_places;
    };
    const help_case cases[] = {
        {"/home/me/veltrane/build/apps/veltwiz/veltwiz",
         {"/home/me/veltrane/build/apps/veltwiz/veltwiz.html",
          "/home/me/veltrane/build/apps/share/doc/veltrane/veltwiz.html"}},
        {"/usr/bin/veltwiz", {"/usr/bin/veltwiz.html", "/usr/share/doc/veltrane/veltwiz.html"}},
        {"/opt/velt/bin/veltwiz",
         {"/opt/velt/bin/veltwiz.html", "/opt/velt/share/doc/veltrane/veltwiz.html"}},
    };
    for (const help_case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::vector<std::string> places = wizard_shell::help_places(c.program);
        ASSERT_EQ(places.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(places.begin(), places.begin() + 2), c.first_places);
        // A copy of the program anywhere still finds the help of the installation.
        EXPECT_EQ(places.back(), std::string(VELT_INSTALL_DOCDIR) + "/veltwiz.html");
    }
}

}  // namespace
