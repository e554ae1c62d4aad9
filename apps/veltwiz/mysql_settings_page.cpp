/*
 * Builds the MySQL connection page, fills it from the converter's stored MySQL settings and writes
 * the controls back before leaving in either direction. page_init chooses Local or Remote from
 * whether the stored host is empty. store reads the controls back into the converter, and on_next
 * and on_back both call it first. on_next then tries to connect. It moves on to the file selection
 * page only when the connection succeeds; otherwise it shows the error and returns wiz::stay.
 */
#include "apps/veltwiz/mysql_settings_page.h"

#include "apps/veltwiz/wizard_error_front_end.h"
#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/velt2sql_convertor.h"
#include "mysql/sql_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

mysql_settings_page::mysql_settings_page(wizard_shell& shell, velt2sql_convertor& converter)
    : wizard_page(shell, wiz::page_mysql_settings, u"Step 1 of 4", u"Connect to MySQL server",
                  wiz::help_mysql_settings),
      m_converter(converter) {
    m_controls.add(wiz::ctl_text1, control_kind::label,
                   u"Provide necessary information to establish connection with MySQL server.");
    m_controls.add(wiz::ctl_access_group, control_kind::group, u" Access mode ");
    m_controls.add(wiz::ctl_local, control_kind::radio, u"&Local");
    m_controls.add(wiz::ctl_remote, control_kind::radio, u"&Remote");
    m_controls.add(wiz::ctl_auth_group, control_kind::group, u" Authorization settings ");
    m_controls.add(wiz::ctl_user_label, control_kind::label, u"&User name:");
    m_controls.add(wiz::ctl_user, control_kind::edit);
    m_controls.add(wiz::ctl_password_label, control_kind::label, u"User pa&ssword:");
    m_controls.add(wiz::ctl_password, control_kind::password);
    m_controls.add(wiz::ctl_remote_group, control_kind::group, u" Remote settings ");
    m_controls.add(wiz::ctl_host_label, control_kind::label, u"H&ost:");
    m_controls.add(wiz::ctl_host, control_kind::edit);
    m_controls.add(wiz::ctl_host_note, control_kind::label,
                   u"(it could be network name or IP address)");
    m_controls.add(wiz::ctl_port_label, control_kind::label, u"&Port number:");
    m_controls.add(wiz::ctl_port, control_kind::edit);
    m_controls.add(wiz::ctl_port_note, control_kind::label, u"(default MySQL port is 3306)");
}

bool mysql_settings_page::page_init() {
    tk_trace(2, "sql_settings_page2<t_converter>::page_init");
    const mysql_converter_impl& mysql = m_converter.mysql();
    m_controls.set_text(wiz::ctl_user, tk_ansi_to_wide(mysql.user()));
    m_controls.set_text(wiz::ctl_password, tk_ansi_to_wide(mysql.password()));
    // An empty host is what marks Local, because store writes an empty host for Local. So the
    // radio choice survives a round trip through the host field alone.
    if (mysql.host().empty()) {
        check_radio(wiz::ctl_local, wiz::ctl_remote);
        // In local mode the host and port fields are only disabled; they keep whatever text they
        // already hold.
        m_controls.set_enabled(wiz::ctl_host, false);
        m_controls.set_enabled(wiz::ctl_port, false);
    } else {
        check_radio(wiz::ctl_remote, wiz::ctl_local);
        m_controls.set_enabled(wiz::ctl_host, true);
        m_controls.set_enabled(wiz::ctl_port, true);
        m_controls.set_text(wiz::ctl_host, tk_ansi_to_wide(mysql.host()));
        m_controls.set_text(wiz::ctl_port, tk_ansi_to_wide(mysql.port()));
    }
    return true;
}

void mysql_settings_page::set_remote(bool remote) {
    if (remote) {
        check_radio(wiz::ctl_remote, wiz::ctl_local);
    } else {
        check_radio(wiz::ctl_local, wiz::ctl_remote);
    }
    enable_ctrl(wiz::ctl_host, remote);
    enable_ctrl(wiz::ctl_port, remote);
}

void mysql_settings_page::on_command(int32_t id) {
    // Only the two radio ids do anything here; every other command id is ignored.
    if (id == wiz::ctl_local)
        set_remote(false);
    if (id == wiz::ctl_remote)
        set_remote(true);
}

void mysql_settings_page::store() {
    std::string host;
    // For Local, the host is empty and the port is the converter's default, whatever text stays in
    // the disabled host and port fields.
    std::string port = mysql_converter_impl::default_port;
    if (m_controls.checked(wiz::ctl_remote)) {
        host = tk_to_utf8(field_text(wiz::ctl_host));
        port = tk_to_utf8(field_text(wiz::ctl_port));
    }
    const std::string user = tk_to_utf8(field_text(wiz::ctl_user));
    const std::string password = tk_to_utf8(field_text(wiz::ctl_password));
    // The settings are handed over in the order host, user, password, port.
    m_converter.mysql().store_mysql_settings(host, user, password, port);
}

int mysql_settings_page::on_next() {
    tk_trace(2, "mysql_settings_page::on_next");
    // Storing before connecting means the attempt uses exactly what is on screen, and a failed
    // attempt still keeps the edits.
    store();
    try {
        m_converter.mysql().connect_mysql_server();
        return wiz::page_sel_file;
    } catch (const sql_auth_not_supported_exception& error) {
        shell().error(error.text());
        // Besides the message, this failure also opens the help topic on the authentication
        // protocol.
        shell().display_help(wiz::help_auth_protocol);
    } catch (const tk_exception& error) {
        shell().error(wizard_error_text(error));
    }
    tk_trace(2, "sql_settings_page2 fired exception");
    // This is reached only after one of the two catches; any other exception type leaves on_next
    // uncaught.
    return wiz::stay;
}

int mysql_settings_page::on_back() {
    // Back keeps the edits but makes no connection attempt.
    store();
    return wiz::page_welcome;
}
