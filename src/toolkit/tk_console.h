// tk_console: the console programs' output lines and their one status line.
//
// A console program prints whole lines on its standard output and standard error, and may keep
// one status line (the progress of a conversion) at the bottom of a terminal, rewritten in place.
// Every line goes through print_line, which first wipes the status line when one is shown, so
// that a message never runs into it; the next show_status draws it again below the message.
// show_status writes nothing unless the status line was switched on (set_status_enabled), which
// the program does only when the standard error is a terminal and it is not silent.
//
// Process-wide functions over one mutex: any thread may print (the console's progress thread
// draws the status line while the conversion prints on the main thread). Lines are flushed at
// once. A line is written as it is given (UTF-8 on this platform).
#pragma once

#include <cstdio>
#include <string_view>

namespace tk_console {

// Writes `text` and a line break on `stream` (stdout or stderr) and flushes it; a status line on
// the terminal is wiped first.
void print_line(std::FILE* stream, std::string_view text);
// Writes `text` without a line break (a prompt, dots of progress) and flushes it.
void print_text(std::FILE* stream, std::string_view text);

// Switches the status line on or off; switching it off wipes a line that is shown.
void set_status_enabled(bool on);
bool status_enabled();
// Draws `text` as the status line on the standard error (cut to the terminal's width, so that
// it stays one line that a carriage return can rewrite). Nothing when the line is off.
void show_status(std::string_view text);
// Wipes the status line when one is shown.
void clear_status();

// Whether the stream is a terminal.
bool is_terminal(std::FILE* stream);
// The terminal's width in columns on the standard error (80 when it cannot be told).
int terminal_width();

}  // namespace tk_console
