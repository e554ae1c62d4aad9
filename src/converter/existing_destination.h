// existing_destination: the one decision of what happens to a destination that exists already.
//
// A conversion writes into a MySQL database or into a script file. Both front ends ask this class
// what to do with one that exists, and the run carries the answer out:
// - A database that holds tables (or views) is overwritten whole (mode 0: dropped, then created
//   again) only when the user said so for this destination: the console's --mode=0 on its own
//   command line, the wizard's overwrite dialog. Without that the run must not start (the
//   console stops and names the database; the wizard shows the dialog). In modes 1 to 3 the
//   database stays and the run decides table by table.
// - A database without tables is used as it is: nothing in it can be lost, so nobody is asked.
// - An existing script file is replaced once the user allowed it (the console's --dest names it;
//   the wizard asks).
// Nothing is destroyed when the decision is made. The drop and the deletion happen in apply(),
// which the run calls once the dump has been read: a dump that cannot be read, a refused
// connection or a Cancel before the conversion starts leaves the destination as it was.
//
// Owned by velt2sql_convertor (existing()); the front end decides and allows on its thread before
// the run, the run applies on the conversion thread.
#pragma once

#include <cstdint>
#include <string>

class velt2sql_convertor;

class existing_destination {
public:
    enum class verdict {
        create,     // nothing there: the run creates it
        use,        // it stays: a database without tables, or modes 1 to 3
        overwrite,  // the run drops the database or deletes the script before writing
        ask,        // it holds something and the user has not allowed it to be overwritten
    };

    // What the destination holds now.
    struct state {
        bool b_script = false;
        bool b_exists = false;
        int32_t table_count = 0;  // a database's tables and views
    };

    // Looks at the converter's destination: the database `dest_name` on its connected server,
    // or the script file `dest_name`. Throws sql_exception when the server cannot list the
    // database's tables.
    static state examine(velt2sql_convertor& converter);
    // The decision for a destination in `current` state under `mode` (0 to 3), `b_allowed`
    // telling whether the user allowed this destination to be overwritten.
    static verdict decide(const state& current, int32_t mode, bool b_allowed);

    // The user allows the named destination to be overwritten (a script: replaced) by the next
    // run; it holds until another destination is allowed or clear() is called.
    void allow_overwrite(bool b_script, std::u16string name);
    void clear();
    bool allowed(bool b_script, const std::u16string& name) const;

    // At the start of a run: examines the converter's destination again and carries the
    // decision out (drops the database, deletes the script). Throws tk_exception (level 1) with
    // refusal_text when the verdict is ask, sql_exception when the drop fails and
    // tk_exception_ex when the script cannot be deleted.
    void apply(velt2sql_convertor& converter) const;

    // "The MySQL database NAME already exists and holds N tables." (a script: "Destination file
    // already exists: PATH").
    static std::string refusal_text(const std::u16string& name, const state& current);

private:
    bool m_b_script = false;
    std::u16string m_name;  // empty: nothing allowed
};
