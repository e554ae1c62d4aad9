#include "veltagent_run.h"

#include <sys/stat.h>

agent_run run_program(const std::string& path, const std::vector<std::string>& args,
                      const std::string& home, const std::string& input) {
    mkdir(home.c_str(), 0700);
    return run_program_in(home, path, args,
                          {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config"}, input);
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
    return run_program("/usr/bin/mariadb",
                       {"--no-defaults", "-h" + server.host, "-P" + std::to_string(server.port),
                        "-u" + server.user, "-p" + server.password, database},
                       home, read_text_file(script));
}
