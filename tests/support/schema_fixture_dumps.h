// schema_fixture_dumps: one schema with every construct of a table's structure beyond its
// columns, written byte for byte as a classic export and as a Data Pump export, for the reader's
// tests, the converter's and the end-to-end tests through VELTAGENT.
//
// DEPT is an index-organized table whose primary key stands inside its CREATE TABLE, with a
// Japanese table comment and column comments (the classic dump's session set is JA16SJISTILDE,
// its database AL32UTF8). EMP has a primary key and a unique constraint, each with the unique
// index that backs it; a plain, a bitmap and a function-based index; a default of each kind (a
// number, a string, a date, SYSDATE, SYSTIMESTAMP and an expression: USER); CHECK constraints
// (two enabled, one disabled, one that its rows break); foreign keys with ON DELETE CASCADE and
// ON DELETE SET NULL and a disabled one. The dump also holds a view, a sequence, a synonym, a
// trigger, a procedure, a package body, a type and a grant.
//
// Plain functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "tests/support/classic_dump_writer.h"
#include "tests/support/pump_dump_writer.h"

namespace schema_fixture {

// The classic export of the schema.
classic_dump_writer classic_writer();
// The Data Pump export: its index and comment documents compressed (expdp's default
// COMPRESSION=METADATA_ONLY) or as text (COMPRESSION=NONE).
pump_dump_writer pump_writer(bool compressed_metadata);

// What the schema's other objects are, as the reader reports them (kind, name).
std::vector<std::pair<std::string, std::string>> other_objects_classic();
std::vector<std::pair<std::string, std::string>> other_objects_pump();

// The comments (UTF-8).
inline constexpr char dept_comment[] = "部署の一覧";
inline constexpr char dname_comment[] = "部署の名前";
inline constexpr char ename_comment[] = "Employee's name";

}  // namespace schema_fixture
