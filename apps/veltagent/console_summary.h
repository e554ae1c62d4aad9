// console_summary: the closing words of a VELTAGENT run, from the converter's run_summary.
//
// One line saying how the run ended, then the tables converted, skipped and failed (and the
// listed tables the dump lacks), the rows written and refused, the values cut or made NULL and
// the columns that had to become DOUBLE, what of the dump was not converted (by kind, then each
// part of a table with its table and reason), the foreign keys made, where a stopped run was
// cut, the time taken and where the result is. The entry point prints it on the standard error;
// plain text, one string.
#pragma once

#include <string>

struct run_summary;

// `where` names the result: "the MySQL database shop on 127.0.0.1:3306", "the MySQL script
// /tmp/shop.sql".
std::string summary_text(const run_summary& summary, const std::string& where);
