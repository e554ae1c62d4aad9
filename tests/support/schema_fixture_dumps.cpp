/*
 * Builds the same fixture schema twice. The classic side uses the classic dump writer's DDL text,
 * row values and raw object text. The pump side uses numeric type codes, value bytes and the small
 * constraint and column helpers below. Table, column and constraint names, defaults and row values
 * match between the two, and k_emp_defaults serves both writers by column position.
 * other_objects_classic and other_objects_pump give the object lists a reader should report from
 * each dump; they differ in how the grant is named.
 */
#include "tests/support/schema_fixture_dumps.h"

#include "tests/support/fixture_value.h"
#include "tests/support/pump_values.h"
#include "toolkit/tk_text.h"

namespace schema_fixture {

namespace {

using fv = fixture_value;

// The classic dump gets both sets; the pump side uses only the database set, for its text columns
// and, through pump_values::text's default, its text values.
constexpr uint16_t k_session = 838;   // JA16SJISTILDE
constexpr uint16_t k_database = 873;  // AL32UTF8

using pump_values::date;
using pump_values::moment;
using pump_values::num;
using pump_values::text;
using pump_values::timestamp;

// Every column of type 1 or 96 carries the database character set and every other column 0;
// not_null takes "1" for the columns the classic DDL marks NOT NULL.
pump_fixture_column column(const std::string& name, int type, int length, int precision = -1,
                           int scale = -1, const char* not_null = "0") {
    return pump_values::column(name, type, length, precision, scale, not_null,
                               type == 1 || type == 96 ? k_database : 0);
}

// EMP's defaults, by column position: a number, a string, a date, SYSDATE, SYSTIMESTAMP and an
// expression.
const std::pair<size_t, const char*> k_emp_defaults[] = {
    {3, "SYSDATE"},
    {4, "0"},
    {5, "'N'"},
    {6, "TO_DATE(' 2000-01-01 00:00:00', 'syyyy-mm-dd hh24:mi:ss', 'NLS_CALENDAR=GREGORIAN')"},
    {7, "SYSTIMESTAMP"},
    {8, "USER"},
};

// The pump writer uses this directly with type 2 for primary keys and 3 for the unique key; check
// and foreign start from it.
pump_fixture_constraint key(const std::string& name, int type, std::vector<std::string> columns) {
    pump_fixture_constraint c;
    c.name = name;
    c.type = type;
    c.columns = std::move(columns);
    return c;
}

// Type 1 with no columns and the condition as text; enabled = false makes the disabled constraint.
pump_fixture_constraint check(const std::string& name, const std::string& condition,
                              bool enabled = true) {
    pump_fixture_constraint c = key(name, 1, {});
    c.condition = condition;
    c.enabled = enabled;
    return c;
}

// The parent always lies in SCOTT and the key has exactly one column. refact values 1, 2 and 0 go
// to the keys that the classic dump writes with CASCADE, SET NULL and an empty action.
pump_fixture_constraint foreign(const std::string& name, const std::string& column,
                                const std::string& parent, const std::string& parent_column,
                                int refact, bool enabled = true) {
    pump_fixture_constraint c = key(name, 4, {column});
    c.parent_owner = "SCOTT";
    c.parent_table = parent;
    c.parent_columns = {parent_column};
    c.refact = refact;
    c.enabled = enabled;
    return c;
}

}  // namespace

// Objects go into the dump in the order added: the sequence, each table with its rows, indexes and
// constraints, an end-of-tables marker, then the other objects as raw text.
classic_dump_writer classic_writer() {
    classic_dump_writer w;
    w.charsets(k_session, k_database, 2000);
    w.add_raw(classic_objects::sequence("EMP_SEQ"));

    fixture_table& d = w.add_table(u"DEPT");
    // Only DEPTNO's NOT NULL is a named constraint (DEPT_NN); EMP's NOT NULL columns stay unnamed.
    d.column(u"DEPTNO", "NUMBER(2, 0)", "CONSTRAINT \"DEPT_NN\" NOT NULL ENABLE")
        .column(u"DNAME", "VARCHAR2(14)")
        .column(u"LOC", "VARCHAR2(13)");
    // An index-organized table: its primary key stands inside CREATE TABLE, as exp writes it.
    d.extra_pieces = {" CONSTRAINT \"DEPT_PK\" PRIMARY KEY (\"DEPTNO\") ENABLE "};
    d.index_organized = true;
    d.comment = tk_from_utf8(dept_comment);
    // Index 1 is DNAME; the pump export comments the same column.
    d.columns[1].comment = tk_from_utf8(dname_comment);
    d.row({fv::number("10"), fv::text(u"ACCOUNTING"), fv::text(u"NEW YORK")});
    d.row({fv::number("20"), fv::text(u"RESEARCH"), fv::text(u"DALLAS")});

    fixture_table& e = w.add_table(u"EMP");
    e.column(u"EMPNO", "NUMBER(4, 0)", "NOT NULL ENABLE")
        .column(u"ENAME", "VARCHAR2(10)")
        .column(u"EMAIL", "VARCHAR2(30)")
        .column(u"HIREDATE", "DATE", "NOT NULL ENABLE")
        .column(u"SAL", "NUMBER(7, 2)")
        .column(u"STATUS", "CHAR(1)")
        .column(u"CREATED", "DATE")
        .column(u"STAMP", "TIMESTAMP (6)")
        .column(u"OWNER", "VARCHAR2(30)")
        .column(u"MGR", "NUMBER(4, 0)")
        .column(u"DEPTNO", "NUMBER(2, 0)");
    e.columns[1].comment = tk_from_utf8(ename_comment);
    // Positions are zero-based: 3 is HIREDATE (SYSDATE), 5 is STATUS ('N'), 8 is OWNER (USER).
    // Both writers rely on EMP's columns keeping this order.
    for (const auto& [i, text] : k_emp_defaults) e.columns[i].default_text = text;
    // SMITH has a NULL MGR and a STAMP with 500000000 nanoseconds, half a second; ALLEN's MGR 7369
    // refers back to SMITH through EMP_MGR_FK.
    e.row({fv::number("7369"), fv::text(u"SMITH"), fv::text(u"smith@example.com"),
           fv::date(1980, 12, 17, 9, 30, 0), fv::number("800"), fv::text(u"N"),
           fv::date(2000, 1, 1, 8, 0, 0), fv::timestamp(2001, 1, 1, 10, 0, 0, 500000000),
           fv::text(u"SCOTT"), fv::null(), fv::number("20")});
    e.row({fv::number("7499"), fv::text(u"ALLEN"), fv::text(u"allen@example.com"),
           fv::date(1981, 2, 20, 10, 15, 0), fv::number("1600"), fv::text(u"Y"),
           fv::date(2000, 1, 1, 9, 0, 0), fv::timestamp(2001, 1, 2, 11, 0, 0, 0),
           fv::text(u"SCOTT"), fv::number("7369"), fv::number("10")});
    // The unique indexes that back the keys, as exp writes them before the keys.
    e.index(u"EMP_PK", {u"EMPNO"}, true);
    e.index(u"EMP_EMAIL_UK", {u"EMAIL"}, true);
    e.index(u"EMP_ENAME_IX", {u"ENAME"});
    // The bitmap and the function-based index are built field by field and appended to indexes
    // directly; the expression index names no columns.
    fixture_index bitmap;
    bitmap.name = u"EMP_STATUS_BIX";
    bitmap.columns = {u"STATUS"};
    bitmap.bitmap = true;
    e.indexes.push_back(bitmap);
    fixture_index upper;
    upper.name = u"EMP_UPPER_IX";
    upper.expression = "UPPER(\"ENAME\")";
    e.indexes.push_back(upper);
    e.primary_key(u"EMP_PK", {u"EMPNO"});
    e.unique_key(u"EMP_EMAIL_UK", {u"EMAIL"});
    e.check(u"EMP_SAL_CK", "SAL >= 0");
    e.check(u"EMP_STATUS_CK", "STATUS IN ('N', 'Y')");
    // The trailing true marks the constraint that the pump export writes with enabled = false.
    e.check(u"EMP_OLD_CK", "SAL < 0", true);
    // Broken by the rows (ENABLE NOVALIDATE in the database): a server that checks refuses it.
    e.check(u"EMP_BIG_CK", "SAL > 100000");
    e.foreign_key(u"EMP_DEPT_FK", {u"DEPTNO"}, u"DEPT", {u"DEPTNO"}, "CASCADE");
    e.foreign_key(u"EMP_MGR_FK", {u"MGR"}, u"EMP", {u"EMPNO"}, "SET NULL");
    // It covers the same column and parent as EMP_DEPT_FK, but with an empty delete action and the
    // trailing true of the disabled one.
    e.foreign_key(u"EMP_OLD_FK", {u"DEPTNO"}, u"DEPT", {u"DEPTNO"}, "", true);

    // Raw marker text that separates the tables from the objects that follow.
    w.add_raw("ENDTABLE\nMETRICEU 4\nMETRICSUviews\n");
    w.add_raw(classic_objects::view("EMP_V", {"EMPNO", "ENAME"}, "SELECT empno, ename FROM emp"));
    w.add_raw(classic_objects::synonym("EMP_SYN", "EMP"));
    w.add_raw(classic_objects::stored_code(
        "PROCEDURE", "RAISE_SAL",
        {"PROCEDURE raise_sal IS", "BEGIN", "  NULL;", "END raise_sal;"}));
    w.add_raw(
        classic_objects::stored_code("PACKAGE BODY", "PKG", {"PACKAGE BODY pkg AS", "END pkg;"}));
    w.add_raw(classic_objects::type("ADDRESS_T", {"(street VARCHAR2(40))"}));
    w.add_raw(classic_objects::trigger(
        "EMP", "EMP_TRG", {"TRIGGER emp_trg", "BEFORE INSERT ON emp", "BEGIN", "  NULL;", "END;"}));
    w.add_raw(classic_objects::grant("SELECT", "EMP", "HR"));
    return w;
}

pump_dump_writer pump_writer(bool compressed_metadata) {
    pump_dump_writer w(5, k_database);
    w.set_metadata_compressed(compressed_metadata);

    pump_fixture_table d;
    d.name = "DEPT";
    // DEPTNO's "1" is its NOT NULL; DNAME and LOC are type 1 and so take the database set.
    d.columns = {column("DEPTNO", 2, 22, 2, 0, "1"), column("DNAME", 1, 14), column("LOC", 1, 13)};
    // The pump side has only the key; DEPT_NN, named in the classic DDL, does not appear here.
    d.constraints = {key("DEPT_PK", 2, {"DEPTNO"})};
    d.comment = dept_comment;
    d.columns[1].comment = dname_comment;
    d.rows = {{num("10"), text("ACCOUNTING"), text("NEW YORK")},
              {num("20"), text("RESEARCH"), text("DALLAS")}};
    w.add_table(d);

    pump_fixture_table e;
    e.name = "EMP";
    e.columns = {column("EMPNO", 2, 22, 4, 0, "1"),
                 column("ENAME", 1, 10),
                 column("EMAIL", 1, 30),
                 column("HIREDATE", 12, 7, -1, -1, "1"),
                 column("SAL", 2, 22, 7, 2),
                 column("STATUS", 96, 1),
                 column("CREATED", 12, 7),
                 column("STAMP", 180, 11),
                 column("OWNER", 1, 30),
                 column("MGR", 2, 22, 4, 0),
                 column("DEPTNO", 2, 22, 2, 0)};
    e.columns[1].comment = ename_comment;
    for (const auto& [i, text] : k_emp_defaults) e.columns[i].default_text = text;
    // The same nine constraints in the same order as the classic calls. The index list that
    // follows has no EMP_EMAIL_UK entry, while the classic dump writes one.
    e.constraints = {key("EMP_PK", 2, {"EMPNO"}),
                     key("EMP_EMAIL_UK", 3, {"EMAIL"}),
                     check("EMP_SAL_CK", "SAL >= 0"),
                     check("EMP_STATUS_CK", "STATUS IN ('N', 'Y')"),
                     check("EMP_OLD_CK", "SAL < 0", false),
                     check("EMP_BIG_CK", "SAL > 100000"),
                     foreign("EMP_DEPT_FK", "DEPTNO", "DEPT", "DEPTNO", 1),
                     foreign("EMP_MGR_FK", "MGR", "EMP", "EMPNO", 2),
                     foreign("EMP_OLD_FK", "DEPTNO", "DEPT", "DEPTNO", 0, false)};
    // The key's own index is an INDEX object too; it arrives with the key.
    e.indexes = {{"EMP_PK", {"EMPNO"}, true, false},
                 {"EMP_ENAME_IX", {"ENAME"}, false, false},
                 {"EMP_STATUS_BIX", {"STATUS"}, false, true},
                 {"EMP_UPPER_IX", {"UPPER(\"ENAME\")"}, false, false}};
    // std::nullopt is SMITH's NULL MGR; STAMP values go through moment so that nanoseconds can be
    // set.
    e.rows = {{num("7369"), text("SMITH"), text("smith@example.com"), date(1980, 12, 17, 9, 30, 0),
               num("800"), text("N"), date(2000, 1, 1, 8, 0, 0),
               timestamp(moment(2001, 1, 1, 10, 0, 0, 500000000)), text("SCOTT"), std::nullopt,
               num("20")},
              {num("7499"), text("ALLEN"), text("allen@example.com"), date(1981, 2, 20, 10, 15, 0),
               num("1600"), text("Y"), date(2000, 1, 1, 9, 0, 0),
               timestamp(moment(2001, 1, 2, 11, 0, 0)), text("SCOTT"), num("7369"), num("10")}};
    w.add_table(e);

    // Nine objects under the kind names the pump writer takes; the object grant is named by its
    // table, and the system grant by its privilege.
    for (const auto& [type, name] :
         std::vector<std::pair<std::string, std::string>>{{"SEQUENCE", "EMP_SEQ"},
                                                          {"VIEW", "EMP_V"},
                                                          {"SYNONYM", "EMP_SYN"},
                                                          {"PROCEDURE", "RAISE_SAL"},
                                                          {"PACKAGE_BODY", "PKG"},
                                                          {"TYPE", "ADDRESS_T"},
                                                          {"TRIGGER", "EMP_TRG"},
                                                          {"OBJECT_GRANT", "EMP"},
                                                          {"SYSTEM_GRANT", "CREATE SESSION"}}) {
        w.add_object(type, name);
    }
    return w;
}

std::vector<std::pair<std::string, std::string>> other_objects_classic() {
    return {{"SEQUENCE", "EMP_SEQ"}, {"VIEW", "EMP_V"},
            {"SYNONYM", "EMP_SYN"},  {"PROCEDURE", "RAISE_SAL"},
            {"PACKAGE BODY", "PKG"}, {"TYPE", "ADDRESS_T"},
            {"TRIGGER", "EMP_TRG"},  {"GRANT", "SELECT ON EMP TO HR"}};
}

// Eight of the nine objects pump_writer adds: PACKAGE_BODY comes back as PACKAGE BODY, and
// OBJECT_GRANT comes back as GRANT under its table's name.
std::vector<std::pair<std::string, std::string>> other_objects_pump() {
    // The account's own grants (SYSTEM_GRANT) are no object of the schema.
    return {{"SEQUENCE", "EMP_SEQ"},    {"VIEW", "EMP_V"},       {"SYNONYM", "EMP_SYN"},
            {"PROCEDURE", "RAISE_SAL"}, {"PACKAGE BODY", "PKG"}, {"TYPE", "ADDRESS_T"},
            {"TRIGGER", "EMP_TRG"},     {"GRANT", "EMP"}};
}

}  // namespace schema_fixture
