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
