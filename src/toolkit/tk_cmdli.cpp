/*
 * Implements the argument walk of tk_cmdli: each argument is classified when it becomes current,
 * at construction and then at each advance.
 */
#include "toolkit/tk_cmdli.h"

#include <cstring>

#include "toolkit/tk_exception.h"

// m_left is 0 when there is no argument after the program name or argv is null, so nothing is
// classified.
tk_cmdli::tk_cmdli(int argc, const char* const* argv, const tk_cmd_option* options)
    : m_options(options), m_cursor(argv != nullptr ? argv + 1 : nullptr),
      m_left(argc > 1 && argv != nullptr ? argc - 1 : 0) {
    TK_ASSERT(options != nullptr);
    if (m_left > 0) classify();
}

void tk_cmdli::advance() {
    TK_ASSERT(m_left > 0);
    ++m_cursor;
    --m_left;
    // m_index starts at 1 and follows the cursor, so it stays the argument's position in argv.
    ++m_index;
    m_value.clear();
    m_id = unrecognised_id;
    if (m_left > 0) classify();
}

const std::string& tk_cmdli::value() const {
    TK_ASSERT(m_left > 0);
    return m_value;
}

const char* tk_cmdli::argument() const {
    TK_ASSERT(m_left > 0);
    return *m_cursor != nullptr ? *m_cursor : "";
}

void tk_cmdli::classify() {
    const char* argument = *m_cursor != nullptr ? *m_cursor : "";
    // The table must end with an empty or null prefix; the scan stops only there or at a match.
    for (const tk_cmd_option* option = m_options;; ++option) {
        const char* prefix = option->prefix != nullptr ? option->prefix : "";
        const size_t length = std::strlen(prefix);
        if (length == 0) {
            // Only the sentinel matched.
            m_id = unrecognised_id;
            m_value.clear();
            // With 25 unknown arguments, the first 20 are kept and the count reaches 25.
            if (m_unrecognised.size() < max_unrecognised) m_unrecognised.emplace_back(argument);
            ++m_unrecognised_count;
            return;
        }
        if (std::strncmp(argument, prefix, length) == 0) {
            m_id = option->id;
            m_value.assign(argument + length);
            return;
        }
    }
}

std::string tk_version_text(const char* program) {
    return std::string(program) + " v" + std::to_string(tk_major_version) + "." +
           std::to_string(tk_minor_version);
}

std::string tk_unknown_option_text(const std::string& argument) {
    return "unknown option '" + argument + "'; see --help";
}
