// udb_object_note: one thing of a source that does not arrive at the destination, or arrives only
// in part, for the run's report: what it is, its name, its table and why.
//
// The dump reader lists the dump's objects that are not converted (views, sequences, triggers,
// procedures, grants, ...: kind "VIEW", name "EMP_DETAILS_VIEW", no table), and both the reader
// and the MySQL writers note the parts of a table they leave out or cut (an index whose
// description is compressed, a disabled foreign key, a default that is an expression, a CHECK the
// server refuses, a key the server holds only as a prefix). The driver gathers them into
// run_summary::not_converted. The kinds of the parts of tables are the texts below, so that every
// side names them alike. Older notes carry their table inside the name ("EMP.EMP_OLD_FK") and
// their reason after it ("EMP.HIRED: SYSDATE - 1"); the driver splits them. Plain copyable values.
#pragma once

#include <string>

struct udb_object_note {
    std::u16string kind;
    std::u16string name;
    // The table the part belongs to; empty for an object of its own (a view, a sequence).
    std::u16string table = {};
    // Why it does not arrive whole, for the user; empty when the kind says it.
    std::u16string reason = {};
};

namespace udb_note_kind {
// Data Pump metadata that Oracle's compressor wrote (expdp's default COMPRESSION=METADATA_ONLY).
inline constexpr char16_t index_compressed[] =
    u"INDEX not read: compressed metadata (export with COMPRESSION=NONE to convert it)";
inline constexpr char16_t comment_compressed[] =
    u"COMMENT not read: compressed metadata (export with COMPRESSION=NONE to convert it)";
// Data Pump metadata whose unit holds no document that can be read: a damaged dump.
inline constexpr char16_t index_unreadable[] = u"INDEX not read: damaged metadata";
inline constexpr char16_t comment_unreadable[] = u"COMMENT not read: damaged metadata";
// A function-based index the server cannot take as a functional key part.
inline constexpr char16_t functional_index[] = u"FUNCTION-BASED INDEX";
// A default that is an expression, or the time of the insert on a column that cannot take it.
inline constexpr char16_t default_value[] = u"DEFAULT";
// A CHECK constraint the server refused, or a server that does not enforce CHECK constraints.
inline constexpr char16_t check_refused[] = u"CHECK refused by the server";
inline constexpr char16_t check_not_enforced[] = u"CHECK (not enforced by this server)";
// Disabled constraints are not created.
inline constexpr char16_t disabled_foreign_key[] = u"FOREIGN KEY (disabled)";
inline constexpr char16_t disabled_check[] = u"CHECK (disabled)";
// A foreign key whose table is not in the destination.
inline constexpr char16_t foreign_key_without_table[] = u"FOREIGN KEY (table not converted)";
// A constraint whose statement in the dump stops before its column list, or that cannot be read
// at all (a dump cut or damaged inside it).
inline constexpr char16_t constraint_unreadable[] =
    u"CONSTRAINT not read: its statement in the dump is incomplete";
// A column of a user-defined object, VARRAY or nested-table type, whose values arrive as JSON
// documents: named TABLE.COLUMN (TYPE). Not a loss: the summary lists it apart.
inline constexpr char16_t type_as_json[] = u"OBJECT TYPE converted to JSON";
// A geometry column's SRID that the server does not know: its values arrive with SRID 0.
inline constexpr char16_t srid_unknown[] = u"SRID unknown to the server (kept as 0)";
// An Oracle spatial index the server cannot take as a SPATIAL INDEX.
inline constexpr char16_t spatial_index[] = u"SPATIAL INDEX";
// A comment longer than the server allows, cut to its limit.
inline constexpr char16_t comment_cut[] = u"COMMENT cut to the server's limit";
// Keys and indexes the destination does not get as declared: by what they are, with the reason.
inline constexpr char16_t primary_key[] = u"PRIMARY KEY";
inline constexpr char16_t unique_key[] = u"UNIQUE KEY";
inline constexpr char16_t index[] = u"INDEX";
inline constexpr char16_t foreign_key[] = u"FOREIGN KEY";
// An index whose text columns pass the server's key length: it holds their first characters.
// A primary or unique one then also refuses rows that differ only after them.
inline constexpr char16_t prefix_key[] = u"PREFIX KEY";
}  // namespace udb_note_kind
