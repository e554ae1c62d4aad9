// private_mariadb: a MariaDB server of one test's own, for the tests that kill or restart it.
//
// The shared test server of scripts/test serves many tests at the same time and must never be
// stopped; a test that needs a server to die in the middle of its work starts one of these. It is
// started by scripts/lib/mariadb.sh (the same data folder layout, 127.0.0.1 on a free port, a user
// with a password), so there is one way to start a test server. The test process makes itself the
// reaper of the server process (which the starting shell leaves behind), so kill() can wait until
// it is really gone.
//
// The object owns the server: its destructor stops it and removes its data folder. One thread.
#pragma once

#include <sys/types.h>

#include <string>

class private_mariadb {
public:
    // Starts the server with the script at `mariadb_script` (scripts/lib/mariadb.sh); output files
    // go to `folder`, which must exist. Throws std::runtime_error when it does not start.
    private_mariadb(const std::string& mariadb_script, const std::string& folder);
    ~private_mariadb();
    private_mariadb(const private_mariadb&) = delete;
    private_mariadb& operator=(const private_mariadb&) = delete;

    // Whether the server programs (mariadbd, mariadb-install-db) are installed.
    static bool available();

    const std::string& host() const { return m_host; }
    unsigned port() const { return m_port; }
    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    pid_t pid() const { return m_pid; }

    // Kills the server process (SIGKILL: no shutdown, no goodbye to its clients) and returns once
    // it has ended.
    void kill();
    // Starts the server again on the same data folder and port; returns once it answers (InnoDB
    // has recovered what it had committed). Throws std::runtime_error when it does not start.
    void restart();

private:
    void stop();
    std::string shell(const std::string& commands);

    std::string m_script;
    std::string m_folder;
    std::string m_dir;  // the server's data folder's parent, made by the script
    std::string m_host = "127.0.0.1";
    std::string m_user = "velt";
    std::string m_password;
    unsigned m_port = 0;
    pid_t m_pid = -1;
};
