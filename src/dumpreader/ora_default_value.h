// ora_default_value: what an Oracle column default becomes, for both kinds of dump.
//
// Classic dumps write a column's default in ALTER TABLE ... MODIFY ("C" DEFAULT ...) statements
// (or, in old exports, in the column's definition); Data Pump descriptions in DEFAULT_VAL. The
// text is Oracle SQL. A constant (a number, a string literal, a date written as DATE '...',
// TIMESTAMP '...' or TO_DATE('...', '<numeric format>')) is kept as its value's text; SYSDATE,
// SYSTIMESTAMP, CURRENT_TIMESTAMP and their kin become "the time of the insert"; NULL is no
// default; anything else is an expression, which is left out and reported.
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/udb_object_note.h"

class udb_column;

struct ora_default {
    enum class kind { none, constant, now, expression };
    kind type = kind::none;
    // constant: the value as text (a string literal without its quotes, a number as written, a
    // date as YYYY-MM-DD or YYYY-MM-DD HH:MM:SS); expression: the default's text, trimmed.
    std::u16string text;
};

ora_default ora_read_default(std::u16string_view text);

// Gives `column` the default of `text` (a constant as VT_BSTR text, which the writers turn into
// the column type's literal; the time of the insert as b_default_now). For an expression, which
// the column does not get, the note to report ("DEFAULT", "TABLE.COLUMN: expression").
std::optional<udb_object_note> ora_apply_default(udb_column& column, std::u16string_view text,
                                                 const std::u16string& table);
