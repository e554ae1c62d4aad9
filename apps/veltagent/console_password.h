// console_password: asks for the MySQL password on the terminal without echo, as the mysql
// client's -p does.
//
// The prompt "Enter password: " is written to the controlling terminal and the answer read from
// it with echo off, whatever the standard streams are (they may be pipes). Ctrl-C while it asks
// restores the terminal and ends the program with status 130. Main thread, before the run.
#pragma once

#include <optional>
#include <string>

// The password typed (without its line end), or none when the process has no terminal.
std::optional<std::string> ask_password();
