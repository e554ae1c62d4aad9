/*
 * Writes a classic dump for the wizard tests: a header naming the spec's user, then, for each
 * table in the spec's order, a three-column definition with a primary key on ID and one block of
 * rows numbered from 1. Each row is rebuilt in one reused three-value vector and handed to the
 * encoder before the next is made.
 */
#include "tests/wizard/wizard_test_dump.h"

#include "tests/support/classic_dump_encoder.h"
#include "tests/support/dump_byte_sink.h"
#include "tests/support/fixture_table.h"
#include "tests/support/fixture_value.h"
#include "toolkit/tk_text.h"

std::u16string wizard_dump_name(const std::u16string& table, int32_t id) {
    // For example, table ORDERS and id 3 give "ORDERS row 3".
    return table + u" row " + tk_widen_ascii(std::to_string(id));
}

void write_wizard_dump(const std::string& path, const wizard_dump_spec& spec) {
    dump_file_sink sink(path);
    dump_header_options options;
    options.version = export_version::v11_2();
    options.session_charset = 873;
    options.database_charset = 873;
    options.user = spec.user;
    classic_dump_encoder encoder(sink, options);
    encoder.write_header();
    for (const std::u16string& name : spec.tables) {
        fixture_table table;
        table.name = name;
        table.tablespace = u"USERS";
        table.column(u"ID", "NUMBER(10, 0)", "NOT NULL ENABLE")
            .column(u"NAME", "VARCHAR2(40 BYTE)")
            .column(u"CREATED", "DATE");
        table.primary_key(u"PK_" + name, {u"ID"});
        encoder.begin_table(table);
        encoder.begin_block();
        // Only the table whose name equals big_table gets big_rows; with the defaults both counts
        // are 5, so every table has five rows.
        const int32_t rows = name == spec.big_table ? spec.big_rows : spec.rows;
        std::vector<fixture_value> row(3);
        for (int32_t id = 1; id <= rows; ++id) {
            row[0] = fixture_value::number(std::to_string(id));
            row[1] = fixture_value::text(wizard_dump_name(name, id));
            // The moduli keep the month in 1..12, the day in 1..28 and the hour in 0..23; id 7
            // gives year 2022, month 8, day 8, hour 7.
            row[2] = fixture_value::date(2020 + id % 5, 1 + id % 12, 1 + id % 28, id % 24, 0, 0);
            encoder.write_row(row);
        }
        encoder.end_block();
        encoder.end_table();
    }
    encoder.finish();
}
