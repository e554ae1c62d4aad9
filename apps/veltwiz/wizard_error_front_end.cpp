/*
 * Turns reported errors into dialogs shown by the host and into stops of the run. report records
 * each message with the shell, if one exists. It then uses the level and the handler's silent flag
 * to decide whether to ask the user and whether to throw tk_final_exception. internal_error shows
 * its dialog and then ends the process.
 */
#include "apps/veltwiz/wizard_error_front_end.h"

#include "apps/veltwiz/dlg_error_continue.h"
#include "apps/veltwiz/dlg_error_ex.h"
#include "apps/veltwiz/wizard_host.h"
#include "apps/veltwiz/wizard_shell.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

std::string wizard_error_text(const tk_exception& error) {
    // The table converter is built once, on the first call. A code without advice converts to an
    // empty string, and then the exception's own text is used.
    static const tk_error_converter texts(k_mysql_error_text_count, k_mysql_error_texts);
    std::string text = texts.convert(error.code());
    return text.empty() ? error.text() : text;
}

std::u16string internal_error_text(const std::string& text) {
    return tk_ansi_to_wide(tk_mail_assertion::readable_text(text) +
                           "\nThe wizard ends when this box is closed. 'Send bug' mails this "
                           "text to the developers.");
}

void wizard_error_front_end::internal_error(const std::string& text) {
    dlg_error_ex dialog(internal_error_text(text));
    m_host.run_dialog(dialog);
    m_host.end_process(-1);
}

void wizard_error_front_end::report(error_handler& handler, int32_t level,
                                    const std::string& message, bool final) {
    wizard_shell* shell = wizard_shell::instance_if_any();
    // The message is recorded before any silent check, so silenced errors still reach the error
    // list.
    if (shell != nullptr)
        shell->add_error(message);
    if (level == 0) {
        tk_trace(2, "Got 0-level error");
        if (handler.silent())
            return;
        dlg_error_continue dialog(tk_ansi_to_wide(message));
        const int answer = m_host.run_dialog(dialog);
        // With final set, Abort does not throw; it falls through to storing the do-not-show
        // choice.
        if (!final && answer == wiz::dlg_abort)
            throw tk_final_exception();
        handler.set_silent(dialog.do_not_show());
        return;
    }
    // Any level other than 0 takes this path.
    tk_trace(2, "Got 1-level error");
    if (!handler.silent()) {
        tk_trace(2, "Step 1");
        if (shell != nullptr) {
            shell->error(message);
        } else {
            message_box_request request;
            request.caption = u"Error";
            request.text = tk_ansi_to_wide(message);
            request.icon = wiz::box_icon::error;
            m_host.message_box(request);
        }
    }
    tk_trace(2, "Step 2");
    if (!final)
        throw tk_final_exception();
}
