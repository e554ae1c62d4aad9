// dmp_settings: the options of a MySQL dump script.
//
// The converter's MySQL part keeps one set (loaded from the stored settings and profiles) and
// hands a copy to sql_engine::create_dump; the script writer (dmp_database) keeps its own copy for
// the whole script. A plain copyable record, used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

struct dmp_settings {
    // The line ends of the platform the program runs on: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
    static constexpr int32_t platform_line_break = 0;
#else
    static constexpr int32_t platform_line_break = 1;
#endif

    // 0: every line ends with CR LF; any other value: LF only. Initially the platform's.
    int32_t line_break = platform_line_break;
    // The script targets MySQL 4.1 or later: backquoted names, ENGINE=, foreign keys.
    bool b_new_ver = true;
    // Each table's rows go between LOCK TABLES ... WRITE and UNLOCK TABLES.
    bool b_add_lock = true;
    // Comment blocks: the file header and one before each table's structure and data.
    bool b_ins_comments = true;
    // CREATE DATABASE IF NOT EXISTS and USE at the start (only together with b_create_tab); the
    // database is `database`, or named after the script file when that is empty. A database that
    // exists keeps the tables the script does not write.
    bool b_create_db = false;
    // With b_create_db: DROP DATABASE IF EXISTS first, so that the replay removes the whole
    // database, tables of its own included. Off unless the user asks: it destroys.
    bool b_drop_db = false;
    // The database a script with b_create_db creates and uses (UTF-8); empty: the script file's
    // name without its folder and extension.
    std::string database;
    // DROP TABLE / CREATE TABLE before each table's rows.
    bool b_create_tab = true;
    // One INSERT statement per row (one statement per line) instead of multi-row INSERTs.
    bool b_one_row_insert = false;
    // A multi-row INSERT stays within this many bytes (a longer row gets a statement of its own):
    // well below the 16 MB max_allowed_packet the command-line client sends with by default.
    uint32_t insert_bytes = 1024 * 1024;
    // The program's title and version, written after "# Created by " (UTF-8).
    std::string title;

    // The line-break sequence these settings choose.
    const char* line_end() const {
        return line_break == 0 ? "\r\n" : "\n";
    }
};
