// run_summary_text: the words that tell a user what a conversion did, from the converter's
// run_summary, the same for VELTAGENT's closing lines and the wizard's last page.
//
// One line saying how the run ended, then labelled lines: the tables converted, skipped and
// failed (and the listed tables the dump lacks), the rows written and refused, the values cut or
// made NULL and the columns that had to become DOUBLE or JSON, what of the dump was not converted
// (by kind, then each part of a table with its table and reason), the foreign keys made, where a
// stopped run was cut, the time taken and where the result is. summary_lines is the one place that turns the record into words: a field
// added to run_summary reaches both front ends through it. Plain functions, UTF-8 text.
#pragma once

#include <string>
#include <vector>

struct run_summary;
class velt2sql_convertor;

// One labelled line: "Rows" and "1,234 written, 0 refused". A line without a label goes on the
// one before it: one part of a table that was not converted, with its table and reason.
struct summary_line {
    std::string label;
    std::string value;
};

// The labelled lines, in the order above. `where` names the result: "shop on 127.0.0.1:3306",
// "/tmp/shop.sql".
std::vector<summary_line> summary_lines(const run_summary& summary, const std::string& where);

// The headline and the lines as the console prints them: each line indented, its label and colon
// padded to one column.
std::string summary_text(const run_summary& summary, const std::string& where);

// The names separated by ", ", as the summary and the plan list them.
std::string joined_names(const std::vector<std::u16string>& names);

// Where the converter's result is: the script's full path, or the database and the server
// ("shop on 127.0.0.1:3306").
std::string result_place(velt2sql_convertor& converter);
