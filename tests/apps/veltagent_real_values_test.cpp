// Every value of every readable real dump of the shared collection (classic and Data Pump) is
// identical in the server and in a script replayed by the mariadb client: VELTAGENT converts the
// dump both ways, and every cell of every table is compared with the reader's own decode of the
// same row, one canonical text per value (exact_cells). Rows are compared as sorted lists, since
// the server returns a table in its key's order. Skips when the fixtures are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dumpreader/ora_dump_file.h"
#include "dumpreader/ora_dump_reader.h"
#include "model/udb_recordset.h"
#include "tests/apps/exact_cells.h"
#include "tests/apps/veltagent_run.h"
#include "tests/mysql/sql_test_server.h"
#include "toolkit/error_handler.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_text.h"

namespace {

namespace fs = std::filesystem;
using exact_cells::row;

fs::path fixtures_folder() {
    const char* source = std::getenv("VELT_SOURCE_DIR");
    return fs::path(source ? source : ".") / ".." / "shared" / "fixtures";
}

std::vector<fs::path> real_dumps() {
    std::vector<fs::path> out;
    for (const char* kind : {"classic", "datapump"}) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fixtures_folder() / kind, ec)) {
            if (entry.path().extension() == ".dmp") out.push_back(entry.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The MySQL name of a table: the characters a table name cannot hold become "_".
std::string mysql_table_name(std::string name) {
    const std::string forbidden = "`\"'^*#\\;+|:<>?./";
    for (char& c : name) {
        if (forbidden.find(c) != std::string::npos) c = '_';
    }
    return name;
}

// Keeps the reader's reports for the failure message.
class quiet_front_end : public error_front_end {
public:
    void internal_error(const std::string& text) override { messages.push_back(text); }
    void report(error_handler&, int32_t, const std::string& text, bool) override {
        messages.push_back(text);
    }
    std::vector<std::string> messages;
};

class agent_real_values : public testing::Test {
protected:
    void SetUp() override {
        const auto s = sql_test::test_server();
        if (!s) GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
        settings = *s;
    }

    // The rows the reader decodes from table `name`, canonical for the columns the server gave
    // the table, sorted.
    std::vector<row> reader_rows(ora_dump_file& dump, const std::u16string& name,
                                 const std::vector<exact_cells::server_column>& columns) {
        std::vector<row> rows;
        std::unique_ptr<udb_recordset> table = dump.get_table(name, udb_database::open_structure);
        if (!table) {
            ADD_FAILURE() << "the reader cannot open " << tk_to_utf8(name);
            return rows;
        }
        EXPECT_EQ(table->schema().size(), columns.size()) << tk_to_utf8(name);
        table->reset();
        while (!table->is_eof()) {
            const udb_record* record = table->get_item();
            row r;
            for (size_t i = 0; i < record->size() && i < columns.size(); ++i) {
                r.push_back(exact_cells::from_value((*record)[i], columns[i]));
            }
            rows.push_back(std::move(r));
            table->next();
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    sql_test::server_settings settings;
    fixture_temp_dir dir{"velt_agent_real_values"};
    std::string home = dir.file("home");
};

TEST_F(agent_real_values, every_cell_of_every_real_dump_arrives_identical_in_server_and_script) {
    const std::vector<fs::path> dumps = real_dumps();
    if (dumps.empty()) GTEST_SKIP() << "no real dumps at " << fixtures_folder();
    quiet_front_end front_end;
    error_handler handler(k_mysql_error_text_count, k_mysql_error_texts, front_end);
    sql_test::probe admin(settings, "");
    int n = 0;
    int compared = 0;
    for (const fs::path& path : dumps) {
        SCOPED_TRACE(path.filename().string());
        ora_dump_reader reader;
        std::unique_ptr<ora_dump_file> dump;
        try {
            dump = reader.open(tk_from_utf8(path.string()));
        } catch (const std::exception&) {
            // tk_exception and tk_final_exception: the open failed and was reported.
        }
        // A dump the reader refuses (compressed, a later file of a set, damaged) has no values.
        if (!dump) continue;

        const std::string server_db = sql_test::unique_name("rv" + std::to_string(++n));
        const std::string script_db = server_db + "_s";
        admin.query("DROP DATABASE IF EXISTS `" + server_db + "`");
        admin.query("DROP DATABASE IF EXISTS `" + script_db + "`");
        const agent_run run = convert_into_server(settings, path.string(), server_db, home);
        EXPECT_EQ(run.out.find("Error:"), std::string::npos) << run.out;
        const std::string script = dir.file("real.sql");
        const agent_run written =
            run_agent({"--src=" + path.string(), "--dump", "--dest=" + script}, home);
        EXPECT_EQ(written.out.find("Error:"), std::string::npos) << written.out;
        admin.query("CREATE DATABASE `" + script_db + "`");
        const agent_run played = replay_script(settings, script, script_db, home);
        EXPECT_EQ(played.status, 0) << played.out << played.err;

        for (const std::u16string& name : dump->table_names()) {
            const std::string table = mysql_table_name(tk_to_utf8(name));
            SCOPED_TRACE(table);
            const auto columns = exact_cells::server_columns(admin, server_db, table);
            ASSERT_FALSE(columns.empty()) << "not in the server";
            EXPECT_EQ(exact_cells::server_columns(admin, script_db, table).size(),
                      columns.size());
            const std::vector<row> expected = reader_rows(*dump, name, columns);
            const std::vector<row> in_server = exact_cells::server_rows(admin, server_db, table);
            const std::vector<row> in_script = exact_cells::server_rows(admin, script_db, table);
            ASSERT_EQ(in_server.size(), expected.size());
            ASSERT_EQ(in_script.size(), expected.size());
            // Cell by cell, so that a difference names its row and column.
            for (size_t r = 0; r < expected.size(); ++r) {
                for (size_t c = 0; c < columns.size(); ++c) {
                    EXPECT_EQ(in_server[r].at(c), expected[r].at(c))
                        << "server, row " << r << ", column " << columns[c].name;
                    EXPECT_EQ(in_script[r].at(c), expected[r].at(c))
                        << "script, row " << r << ", column " << columns[c].name;
                    ++compared;
                }
            }
        }
        admin.query("DROP DATABASE IF EXISTS `" + server_db + "`");
        admin.query("DROP DATABASE IF EXISTS `" + script_db + "`");
    }
    EXPECT_GT(compared, 0);
    std::printf("%d cells compared in both destinations\n", compared);
}

}  // namespace
