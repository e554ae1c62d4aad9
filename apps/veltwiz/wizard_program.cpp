/*
 * Creates the wizard's long-lived objects and takes them down in a safe order. The constructor
 * sets up the error handler over the front end. start builds the converter, then the shell, then
 * links them with callbacks, then adds the pages in sheet order. end takes the pages and the shell
 * down before the converter and clears the callbacks that point at the shell.
 */
#include "apps/veltwiz/wizard_program.h"

#include "apps/veltwiz/gui_finish_page.h"
#include "apps/veltwiz/mysql_settings_page.h"
#include "apps/veltwiz/ora_dump_progress_page.h"
#include "apps/veltwiz/progress_page.h"
#include "apps/veltwiz/sel_file_page.h"
#include "apps/veltwiz/sel_tables_page.h"
#include "apps/veltwiz/sql_dump_page.h"
#include "apps/veltwiz/welcome_page.h"
#include "toolkit/tk_log.h"

std::u16string wizard_title() {
    // The third field is formatted from an empty string, so the title ends with a space after the
    // version.
    return tk_wformat(64, u"Veltrane %d.%d %s", velt2sql_convertor::major_version,
                      velt2sql_convertor::minor_version, u"");
}

wizard_program::wizard_program(wizard_host& host) : m_host(host), m_front_end(host) {
    m_handler =
        std::make_unique<error_handler>(k_mysql_error_text_count, k_mysql_error_texts, m_front_end);
}

void wizard_program::start(const std::u16string& profile_path) {
    m_converter = std::make_unique<velt2sql_convertor>(velt_program::wizard);
    if (!profile_path.empty())
        load_profile_file(*m_converter, profile_path);
    m_shell = std::make_unique<wizard_shell>(m_host, wizard_title());

    wizard_shell& shell = *m_shell;
    velt2sql_convertor& converter = *m_converter;
    // Both long tasks start the progress timer from their worker when they begin.
    converter.opener().set_start_hook([&shell] { shell.set_timer(timer_period_ms); });
    converter.set_start_hook([&shell] { shell.set_timer(timer_period_ms); });
    // A failure that is no toolkit error ends the run: the box says why and the finish page
    // lists it, so that the run is not taken for a success.
    converter.set_failure_reporter([&shell](const std::string& text) {
        shell.add_error(text);
        shell.error(text);
    });

    // The order of add_page is the sheet order, which wiz::neighbour navigation and the first and
    // last buttons follow.
    shell.add_page(std::make_unique<welcome_page>(shell, converter));
    shell.add_page(std::make_unique<sql_dump_page>(shell, converter));
    shell.add_page(std::make_unique<mysql_settings_page>(shell, converter));
    shell.add_page(std::make_unique<sel_file_page>(shell, converter));
    shell.add_page(std::make_unique<ora_dump_progress_page>(shell, converter));
    shell.add_page(std::make_unique<sel_tables_page>(shell, converter));
    shell.add_page(std::make_unique<progress_page>(shell, converter));
    shell.add_page(std::make_unique<gui_finish_page>(shell, converter));
}

wizard_program::~wizard_program() {
    // The handler is reset only after end, so it outlives the pages, the shell and the converter,
    // which may report through it while they stop.
    end();
    m_handler.reset();
}

void wizard_program::end() {
    if (m_shell)
        m_shell->destroy_pages();
    m_shell.reset();
    if (m_converter) {
        m_converter->opener().set_start_hook({});
        m_converter->set_start_hook({});
        m_converter->set_failure_reporter({});
    }
    m_converter.reset();
}
