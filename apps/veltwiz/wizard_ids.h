// The identifiers of the wizard: pages (their template numbers, which are also their names in
// navigation), help topics, the controls of the pages and dialogs, the sheet's buttons and the
// results of message boxes and dialogs.
//
// Plain constants shared by the page logic, the Qt views and the tests.
#pragma once

#include <cstdint>

namespace wiz {

// Pages, in sheet order.
constexpr int page_welcome = 103;
constexpr int page_sql_dump = 102;
constexpr int page_mysql_settings = 123;
constexpr int page_sel_file = 105;
constexpr int page_dump_progress = 108;
constexpr int page_sel_tables = 127;
constexpr int page_progress = 107;
constexpr int page_finish = 116;

// What on_next and on_back answer besides a page identifier.
constexpr int stay = -1;
constexpr int neighbour = 0;

// Help topics; 0 opens the help file at its start.
constexpr int help_default = 0;
constexpr int help_mysql_settings = 1011;
constexpr int help_sel_file = 1013;
constexpr int help_welcome = 1014;
constexpr int help_sel_tables = 1017;
constexpr int help_auth_protocol = 1018;
constexpr int help_sql_dump = 1022;

// The sheet's buttons (enable_button).
enum class sheet_button { back, next, finish, cancel, help };

// Message-box kinds and answers.
enum class box_icon { error, information, question, warning };
constexpr int id_ok = 1;
constexpr int id_cancel = 2;
constexpr int id_yes = 6;
constexpr int id_no = 7;

// Dialog results.
constexpr int dlg_abort = 1;     // dlg_error_continue: Abort
constexpr int dlg_continue = 2;  // dlg_error_continue: Continue (also Escape and closing)
constexpr int dlg_send_bug = 1112;
constexpr int dlg_copy = 1108;

// Control identifiers. Each page and dialog uses its own few; the numbers only need to differ
// within one page or dialog.
enum control : int32_t {
    ctl_title = 1000,
    ctl_text1,
    ctl_text2,
    ctl_text3,
    ctl_text4,
    ctl_text5,
    ctl_text6,
    ctl_status,
    ctl_progress,
    ctl_figures,  // progress pages: rows, speed, time left, the step under way

    // welcome page
    ctl_direct_mode = 1100,
    ctl_dump_mode,
    ctl_load_settings,

    // dump-script page
    ctl_version_group = 1200,
    ctl_new_version,
    ctl_old_version,
    ctl_line_break_group,
    ctl_windows_breaks,
    ctl_unix_breaks,
    ctl_add_lock,
    ctl_create_db,
    ctl_create_table,
    ctl_drop_db,
    ctl_comments,
    ctl_one_row_insert,

    // connection page
    ctl_access_group = 1300,
    ctl_local,
    ctl_remote,
    ctl_auth_group,
    ctl_user_label,
    ctl_user,
    ctl_password_label,
    ctl_password,
    ctl_remote_group,
    ctl_host_label,
    ctl_host,
    ctl_host_note,
    ctl_port_label,
    ctl_port,
    ctl_port_note,

    // conversion settings page
    ctl_source_label = 1400,
    ctl_source,
    ctl_source_browse,
    ctl_dest_label,
    ctl_dest,
    ctl_dest_browse,
    ctl_settings_group,
    ctl_tab_def,
    ctl_skip_idx,
    ctl_case_sensitive,
    ctl_source_note,
    ctl_jobs_label,
    ctl_jobs,
    ctl_jobs_note,

    // table page
    ctl_available_label = 1500,
    ctl_available,
    ctl_selected_label,
    ctl_selected,
    ctl_add,
    ctl_add_all,
    ctl_remove,
    ctl_remove_all,

    // finish page
    ctl_message = 1600,
    ctl_errors,
    ctl_save_settings,
    ctl_finish_button,  // the sheet's Finish button as a focus target
    ctl_save_report,
    ctl_report_note,  // where the report went

    // dialogs
    ctl_icon = 1700,
    ctl_mode_overwrite_db,
    ctl_mode_overwrite_tables,
    ctl_mode_skip,
    ctl_mode_merge,
    ctl_ok,
    ctl_cancel,
    ctl_help,
    ctl_continue,
    ctl_abort,
    ctl_do_not_show,
    ctl_send_bug,
    ctl_copy,
    // the overwrite dialog: what each choice removes, under its radio button
    ctl_mode_overwrite_db_note,
    ctl_mode_overwrite_tables_note,
    ctl_mode_skip_note,
    ctl_mode_merge_note,
};

}  // namespace wiz
