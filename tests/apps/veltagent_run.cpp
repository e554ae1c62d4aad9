/*
 * Test helpers that start the built VELTAGENT, the mariadb client or another program with a
 * private home, and turn their outputs into sets that tests compare. Every run helper here ends in
 * agent_environment: run_agent, convert_into_server and replay_script go through run_program, and
 * run_agent_on_terminal calls it directly; the server helpers add only the connection options.
 * write_rows_dump streams a classic dump table by table through one encoder. The two parsers
 * reduce veltinspect's JSON and a console summary to the same "KIND NAME" lines.
 */
#include "tests/apps/veltagent_run.h"

#include <sys/stat.h>

#include <sstream>

#include "tests/dumpreader/mini_json.h"
#include "tests/support/classic_dump_encoder.h"
#include "tests/support/dump_byte_sink.h"
#include "tests/support/fixture_table.h"
#include "tests/support/fixture_value.h"
#include "toolkit/tk_text.h"

std::vector<std::string> agent_environment(const std::string& home) {
    // The result of mkdir is ignored, so a home that already exists, as on a second run in one
    // test, is no error; mode 0700 keeps it to the user.
    mkdir(home.c_str(), 0700);
    return {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config"};
}

terminal_run run_agent_on_terminal(const std::vector<std::string>& args, const std::string& home,
                                   const std::vector<terminal_step>& steps) {
    return run_program_on_terminal(VELTAGENT_PATH, args, agent_environment(home), steps);
}

void write_rows_dump(const std::string& path, const std::vector<std::u16string>& names,
                     int rows) {
    dump_file_sink sink(path);
    dump_header_options options;
    options.session_charset = options.database_charset = 873;
    classic_dump_encoder encoder(sink, options);
    encoder.write_header();
    // A single three-value row is reused for every row of every table, and each slot is
    // overwritten before write_row, so memory stays at one row whatever `rows` is.
    std::vector<fixture_value> row(3);
    for (const std::u16string& name : names) {
        fixture_table table;
        table.name = name;
        table.tablespace = u"USERS";
        table.column(u"ID", "NUMBER(10, 0)", "NOT NULL ENABLE")
            .column(u"NAME", "VARCHAR2(60 BYTE)")
            .column(u"CREATED", "DATE");
        table.primary_key(u"PK_" + name, {u"ID"});
        encoder.begin_table(table);
        encoder.begin_block();
        for (int id = 1; id <= rows; ++id) {
            row[0] = fixture_value::number(std::to_string(id));
            row[1] = fixture_value::text(u"row number " + tk_widen_ascii(std::to_string(id)));
            // For id 25 this gives 2005-02-26 01:00:00 (2000+25%20, 1+25%12, 1+25%28, 25%24). Days
            // stay within 1..28, so every date is valid in any month.
            row[2] = fixture_value::date(2000 + id % 20, 1 + id % 12, 1 + id % 28, id % 24, 0, 0);
            encoder.write_row(row);
        }
        encoder.end_block();
        encoder.end_table();
    }
    // The encoder's closing bytes must reach the sink before the file is closed.
    encoder.finish();
    sink.close();
}

agent_run run_program(const std::string& path, const std::vector<std::string>& args,
                      const std::string& home, const std::string& input) {
    return run_program_in(home, path, args, agent_environment(home), input);
}

agent_run run_agent(const std::vector<std::string>& args, const std::string& home) {
    return run_program(VELTAGENT_PATH, args, home);
}

std::string veltagent_path() { return VELTAGENT_PATH; }

std::vector<std::string> agent_server_options(const sql_test::server_settings& server) {
    return {"--mysqlh=" + server.host, "--port=" + std::to_string(server.port),
            "--mysqlu=" + server.user, "--mysqlp=" + server.password};
}

agent_run convert_into_server(const sql_test::server_settings& server, const std::string& dump,
                              const std::string& database, const std::string& home) {
    std::vector<std::string> args{"--src=" + dump, "--dest=" + database};
    for (const std::string& o : agent_server_options(server)) args.push_back(o);
    return run_agent(args, home);
}

agent_run replay_script(const sql_test::server_settings& server, const std::string& script,
                        const std::string& database, const std::string& home) {
    // --no-defaults keeps the client from reading option files under the home, and the script's
    // text becomes its standard input.
    return run_program("/usr/bin/mariadb",
                       {"--no-defaults", "-h" + server.host, "-P" + std::to_string(server.port),
                        "-u" + server.user, "-p" + server.password, database},
                       home, read_text_file(script));
}

std::set<std::string> reader_table_parts(const std::string& inspect_json) {
    mini_json doc;
    std::string error;
    std::set<std::string> parts;
    if (!mini_json::parse(inspect_json, doc, error))
        return {"the inspection output is no JSON: " + error};
    for (const mini_json& table : doc["tables"].items) {
        for (const mini_json& note : table["not_converted"].items) {
            parts.insert(note["kind"].s + " " + note["name"].s);
        }
    }
    return parts;
}

std::set<std::string> summary_table_parts(const std::string& summary) {
    std::set<std::string> parts;
    std::istringstream lines(summary);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        // A line starting "  Not converted:" opens the list, and each later line with a four-space
        // indent adds its text without that indent: "    PREFIX KEY T.IX" becomes "PREFIX KEY
        // T.IX". Any other line closes the list, so indented lines elsewhere are ignored.
        if (line.rfind("  Not converted:", 0) == 0) {
            inside = true;
        } else if (inside && line.rfind("    ", 0) == 0) {
            parts.insert(line.substr(4));
        } else {
            inside = false;
        }
    }
    return parts;
}
