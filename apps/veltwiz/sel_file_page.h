// sel_file_page: the conversion settings page (105): the Oracle dump file, the destination (a
// MySQL database name or a dump-script path), the switches for table definitions only, skipping
// indexes and case-sensitive strings, and how many tables load their rows at once (1 to the
// machine's cores; the converter's jobs, VELTAGENT's --jobs; disabled for a script, which is
// written one table after another).
//
// The dump may be the files of a Data Pump dump set: Browse lets several files be chosen, and the
// source field shows them as the source setting holds them ("exp01.dmp" "exp02.dmp"), which the
// user may also write, or an expdp file name template (exp%U.dmp); profiles and the stored
// settings keep that text as they keep one path.
//
// The destination is proposed from the dump whenever a dump is chosen (Browse, or the source
// field left after typing) and the destination field is empty or still holds what the page put
// there: the database named after the user who exported the dump (else after the file), or the
// script beside the dump.
//
// Next checks the input in a fixed order and keeps the user on the page with a message for the
// first problem; it also asks about an existing destination (existing_destination decides when):
// the overwrite dialog for an existing database that holds tables, the overwrite question for an
// existing script. The answer takes effect when the conversion starts: the database is dropped,
// or the script deleted, only then, so a Cancel before it leaves them as they were. Owned by the
// shell; user-interface thread; the server checks need the connection the connection page made.
#pragma once

#include <string>

#include "apps/veltwiz/wizard_page.h"
#include "converter/common_check_dest.h"

class velt2sql_convertor;

class sel_file_page : public wizard_page {
public:
    sel_file_page(wizard_shell& shell, velt2sql_convertor& converter);

    // Trace "sel_file_page::page_init".
    bool page_init() override;
    void on_command(int32_t id) override;
    void on_edited(int32_t id) override;
    int on_next() override;
    // Stores the page and goes back to the page the scenario came from: the connection page in
    // server mode, the dump-script page otherwise.
    int on_back() override;

    // Trace "sel_file_page::store_file_info".
    void store_file_info();

    // The most tables the page lets load at once: the machine's cores, within the converter's
    // bound.
    static int32_t max_jobs();

    // The destination proposed for the dump at `source` (empty without one): in server mode the
    // user who exported it, in lower case, or else the file's name without its extension, made a
    // valid MySQL database name; in script mode the dump's path with the extension ".sql".
    std::u16string proposed_destination(const std::u16string& source);

private:
    // Shows the proposal for the source field's dump unless the user wrote a destination.
    void propose_destination();

    // The server and script checks of Next; throw tk_exception. False: stay on the page.
    bool check_database();
    bool check_script();

    velt2sql_convertor& m_converter;
    std::u16string m_proposed;  // the destination the page put into the field last
};

