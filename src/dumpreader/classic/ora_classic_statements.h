// ora_classic_statements: the statements of a classic dump around its tables that the section
// scan and the table opening read beside CREATE TABLE, CREATE INDEX and ALTER TABLE.
//
// - Statements whose text follows their first line with a length (docs/dump_format.md): COMMENT
//   ON ... IS, then the literal; ALTER TABLE ... MODIFY DEFAULT, then the ALTER TABLE ... MODIFY
//   statement; CALTER TABLE, then the ALTER TABLE ... ADD CHECK statement in pieces.
// - The statements that create objects the conversion does not take (views, sequences, synonyms,
//   procedures, packages, types, triggers, grants, ...): their kind and name, for the run's report.
//
// Free functions over a byte source; names are returned as the dump's raw bytes (the session's
// character set), the caller decodes them. Every function that reads ahead puts the source back
// where it found it unless it says otherwise. One thread at a time, as the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ora_byte_source;

namespace ora_classic_statements {

// The longest statement text read (a view's or a trigger's text may be long; only the first
// piece of those is ever needed).
constexpr size_t max_text = 1024 * 1024;

// Reads a statement text at the source's position in either length form exp writes: a 2-byte
// little-endian length and the text, or the bytes FD FF followed by pieces (a 2-byte length and
// the bytes each) up to a zero length. True with the source after the text; false (the source
// back where it was) when the bytes end first or the text would pass `max`.
bool read_counted_text(ora_byte_source& source, std::string& text, size_t max = max_text);

// At a word at the start of a line that may create an object the conversion does not take
// (`word` is CREATE, GRANT or ALTER, just read): its kind ("VIEW", "SEQUENCE", "PACKAGE BODY",
// "GRANT", ...) and name (quotes removed; a grant is described by the rest of its line). False
// for every other statement (CREATE TABLE, CREATE INDEX, ALTER TABLE, ...). The source is back
// where it was.
bool read_object(ora_byte_source& source, std::string_view word, std::string& kind,
                 std::string& name);

// After the word COMMENT: ON TABLE "T" IS, or ON COLUMN "T"."C" IS. True with the raw table and
// column names (column empty for a table comment) and the source after IS; false (the source
// back where it was) for any other text.
bool read_comment_target(ora_byte_source& source, std::string& table, std::string& column);

// The table an ALTER TABLE statement's text names (ALTER TABLE "T" ADD ...): raw bytes, quotes
// removed; false when the text names none.
bool altered_table(std::string_view text, std::string& table);

// After TABLE "T" (the source just after the name): the FOREIGNTYPE groups that name the types
// of other schemas the table uses (ora_dump_format.h), each skipped by its descriptor's length.
// True with the source after the last group (or where it was, when there is none); false, the
// source where the damaged group starts, when a group's length does not lead to its line end.
bool skip_foreign_types(ora_byte_source& source);

// Looks, within `window` bytes of the source's position, for the line CREATE TABLE "name" (raw
// bytes, no quotes): true with the source at the start of that line; false, the source where it
// was, when there is none. How a table whose FOREIGNTYPE groups are damaged is found all the same.
bool find_create_table(ora_byte_source& source, std::string_view name, uint64_t window);

// After the word CREATE at the start of a line: TYPE, a line end, then the type's own statement
// in pieces (CREATE TYPE "T" ... AS OBJECT (...)). True with its text and the source after it;
// false (the source back where it was) for anything else.
bool read_type_text(ora_byte_source& source, std::string& text);

}  // namespace ora_classic_statements
