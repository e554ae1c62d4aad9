// Column, index and table-option clauses of CREATE TABLE and the name quoting, for old and new
// servers alike (server_version set by hand), without a server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/udb_column.h"
#include "model/udb_index.h"
#include "model/udb_schema.h"
#include "mysql/sql_database.h"
#include "mysql/sql_engine.h"
#include "mysql/sql_indexes_initializer.h"
#include "mysql/sql_schema_initializer.h"
#include "tests/mysql/sql_test_schema.h"
#include "toolkit/tk_text.h"
#include "values/ole_variant.h"

namespace {

constexpr uint32_t v3_23_1 = sql_version(3, 23, 1);
constexpr uint32_t v3_23_30 = sql_version(3, 23, 30);
constexpr uint32_t v3_23_58 = sql_version(3, 23, 58);
constexpr uint32_t v4_0_22 = sql_version(4, 0, 22);
constexpr uint32_t v4_0_23 = sql_version(4, 0, 23);
constexpr uint32_t v4_1_0 = sql_version(4, 1, 0);
constexpr uint32_t v5_0_51 = sql_version(5, 0, 51);
constexpr uint32_t v5_5_3 = sql_version(5, 5, 3);
constexpr uint32_t v10_11 = sql_version(10, 11, 6);

// Gets schema, indexes, add and index from sql_test::table_definition; gtest builds a new fixture
// for each test, so a version or case setting made in one test does not carry into the next.
class clause_test : public ::testing::Test, protected sql_test::table_definition {
protected:
    // The initializers are given no version: setting it on the fixture's engine first is what
    // changes the clauses. A fresh initializer per call lets one test compare several versions
    // over the same schema, and the initializer writes the auto-increment column's name into
    // auto_name.
    std::vector<std::string> columns_for(uint32_t version) {
        engine.set_server_version(version);
        sql_schema_initializer init(u"T", schema, indexes, auto_name);
        std::vector<std::u16string> chunks;
        init.get_init_chunks(chunks);
        std::vector<std::string> out;
        for (const auto& c : chunks) out.push_back(tk_to_utf8(c));
        return out;
    }
    // The index initializer gets the column initializer's schema and column map, so an index names
    // a renamed column by its safe name (select becomes select00000 on 4.0.23); the column chunks
    // are built and thrown away, and only the index chunks are returned.
    std::vector<std::string> indexes_for(uint32_t version) {
        engine.set_server_version(version);
        sql_schema_initializer init(u"T", schema, indexes, auto_name);
        std::vector<std::u16string> chunks;
        init.get_init_chunks(chunks);
        sql_indexes_initializer idx(init.schema(), indexes, auto_name, init.column_map());
        std::vector<std::u16string> index_chunks;
        idx.get_init_chunks(index_chunks);
        std::vector<std::string> out;
        for (const auto& c : index_chunks) out.push_back(tk_to_utf8(c));
        return out;
    }

    // The one engine the process may hold: sql_engine::instance() returns it, and constructing a
    // second throws.
    sql_engine engine;
    // Written by the schema initializer with the name of the auto-increment column, e.g. ID in the
    // NOT NULL test.
    std::u16string auto_name;
};

// At 4.0.23 names are unquoted and no character set is written; 4.1.0 turns a 256-character column
// into TEXT where 5.0.51 keeps VARCHAR(256), and 5.5.3 and later write utf8mb4. The trailing space
// after the set is part of the exact chunk.
TEST_F(clause_test, text_columns_get_the_character_set_of_the_server) {
    add(255, u"A", VT_BSTR);
    add(256, u"B", VT_BSTR);
    add(0, u"C", VT_BSTR);
    EXPECT_EQ(columns_for(v5_0_51),
              (std::vector<std::string>{"`A` VARCHAR(255) CHARACTER SET utf8 ",
                                        "`B` VARCHAR(256) CHARACTER SET utf8 ",
                                        "`C` LONGTEXT CHARACTER SET utf8 "}));
    EXPECT_EQ(columns_for(v5_5_3)[0], "`A` VARCHAR(255) CHARACTER SET utf8mb4 ");
    EXPECT_EQ(columns_for(v10_11)[1], "`B` VARCHAR(256) CHARACTER SET utf8mb4 ");
    EXPECT_EQ(columns_for(v4_1_0)[1], "`B` TEXT CHARACTER SET utf8 ");
    EXPECT_EQ(columns_for(v4_0_23)[0], "A VARCHAR(255)");
    // Case sensitivity puts BINARY before the character set.
    engine.set_case_sensitive(true);
    EXPECT_EQ(columns_for(v4_1_0)[0], "`A` VARCHAR(255) BINARY CHARACTER SET utf8 ");
}

// The flags decide the type, not the size: date_flags(1, 6) gives DATETIME(6), (3, 3) TIME(3), (2,
// 0) DATE, and decimal_flags(65, 30) gives DECIMAL(65,30) although the size is 22.
TEST_F(clause_test, key_text_compares_exactly_and_times_keep_their_fraction) {
    add(10, u"K", VT_BSTR, false, false, ole_variant(), udb_column::text_binary);
    add(0, u"TS", VT_DATE, false, false, ole_variant(), udb_column::date_flags(1, 6));
    add(0, u"T3", VT_DATE, false, false, ole_variant(), udb_column::date_flags(3, 3));
    add(0, u"D", VT_DATE, false, false, ole_variant(), udb_column::date_flags(2, 0));
    add(22, u"N", VT_DECIMAL, false, false, ole_variant(), udb_column::decimal_flags(65, 30));
    EXPECT_EQ(columns_for(v10_11),
              (std::vector<std::string>{"`K` VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin ",
                                        "`TS` DATETIME(6)", "`T3` TIME(3)", "`D` DATE",
                                        "`N` DECIMAL(65,30)"}));
    // text_binary becomes the _bin collation of the server's character set.
    EXPECT_EQ(columns_for(v5_0_51)[0], "`K` VARCHAR(10) CHARACTER SET utf8 COLLATE utf8_bin ");
    // Before 4.1 there are neither character sets nor collations: BINARY compares exactly.
    EXPECT_EQ(columns_for(v4_0_23)[0], "K VARCHAR(10) BINARY");
}

// The expectations show the rules: an auto-increment column drops its default, a primary-key
// column becomes NOT NULL, a NOT NULL column writes no default, text defaults are quoted with a
// backslash before the quote, date defaults take double quotes, decimal defaults none, and a BLOB
// default is dropped. R is flagged like ID yet gets only NOT NULL, so auto_name stays ID.
TEST_F(clause_test, not_null_default_and_auto_increment_follow_fixed_rules) {
    add(0, u"ID", VT_I4, false, true, ole_variant(5));
    add(0, u"K", VT_I4);  // nullable, but in the primary key
    add(0, u"N", VT_I4, true, false, ole_variant(u"042"));
    add(0, u"R", VT_R8, false, true);
    add(300, u"LONGTEXT", VT_BSTR, false, false, ole_variant(u"x"));
    add(20, u"S", VT_BSTR, false, false, ole_variant(u"it's"));
    add(0, u"D", VT_DATE, false, false, ole_variant(u"2004-05-06 07:08:09"), 1);
    add(0, u"M", VT_DECIMAL, false, false, ole_variant(u"1.5"), udb_column::decimal_flags(10, 2));
    add(0, u"B", VT_BLOB, false, false, ole_variant(u"0x00"));
    indexes.add(index(u"PK", {u"K"}, false, true));
    const auto chunks = columns_for(v5_0_51);
    EXPECT_EQ(chunks[0], "`ID` INT NOT NULL AUTO_INCREMENT");
    EXPECT_EQ(chunks[1], "`K` INT NOT NULL");
    EXPECT_EQ(chunks[2], "`N` INT NOT NULL");
    EXPECT_EQ(chunks[3], "`R` DOUBLE NOT NULL");
    // The double space comes from the character set chunk's trailing space followed by DEFAULT; a
    // column called LONGTEXT is safe here because 5.0.51 quotes names.
    EXPECT_EQ(chunks[4], "`LONGTEXT` VARCHAR(300) CHARACTER SET utf8  DEFAULT 'x'");
    EXPECT_EQ(chunks[5], "`S` VARCHAR(20) CHARACTER SET utf8  DEFAULT 'it\\'s'");
    EXPECT_EQ(chunks[6], "`D` DATETIME DEFAULT \"2004-05-06 07:08:09\"");
    EXPECT_EQ(chunks[7], "`M` DECIMAL(10,2) DEFAULT 1.5");
    EXPECT_EQ(chunks[8], "`B` LONGBLOB");
    EXPECT_EQ(auto_name, u"ID");
}

// Only the two versions are checked: 3.23.1 makes a column NOT NULL just for being indexed,
// 3.23.58 leaves it nullable.
TEST_F(clause_test, very_old_servers_make_every_index_column_not_null) {
    add(0, u"A", VT_I4);
    indexes.add(index(u"IA", {u"A"}));
    EXPECT_EQ(columns_for(v3_23_1)[0], "A INT NOT NULL");
    EXPECT_EQ(columns_for(v3_23_58)[0], "A INT");
}

// On 4.0.23, where names go unquoted, a reserved word gets the suffix 00000 and the refused hyphen
// becomes an underscore; the column map records the source-to-safe mapping. On 5.0.51 the quoted
// name is kept as given.
TEST_F(clause_test, a_reserved_or_refused_column_name_gets_a_safe_name_and_a_mapping) {
    add(0, u"order", VT_I4);
    add(0, u"PRICE-USD", VT_I4);
    engine.set_server_version(v4_0_23);
    sql_schema_initializer init(u"T", schema, indexes, auto_name);
    EXPECT_EQ(init.schema()[0].name(), u"order00000");
    EXPECT_EQ(init.schema()[1].name(), u"PRICE_USD");
    EXPECT_EQ(init.column_map().get_mapped_name(u"order", true), u"order00000");
    engine.set_server_version(v5_0_51);
    sql_schema_initializer fresh(u"T", schema, indexes, auto_name);
    EXPECT_EQ(fresh.schema()[0].name(), u"order");
}

// The throw surfaces from columns_for, so the schema initializer checks it while building chunks.
TEST_F(clause_test, two_auto_increment_columns_are_a_programming_error) {
    add(0, u"A", VT_I4, false, true);
    add(0, u"B", VT_I4, false, true);
    EXPECT_THROW(columns_for(v5_0_51), tk_mail_assertion);
}

// The primary key carries no name; unique and plain indexes carry theirs, backquoted only on the
// newer server.
TEST_F(clause_test, primary_unique_and_plain_indexes_are_quoted_from_4_1) {
    add(10, u"A", VT_I4);
    add(10, u"B", VT_I4);
    indexes.add(index(u"PK", {u"A", u"B"}, false, true));
    indexes.add(index(u"UB", {u"B"}, true));
    indexes.add(index(u"IA", {u"A"}));
    EXPECT_EQ(indexes_for(v5_0_51),
              (std::vector<std::string>{"PRIMARY KEY (`A`, `B`)", "UNIQUE `UB` (`B`)",
                                        "INDEX `IA` (`A`)"}));
    EXPECT_EQ(indexes_for(v4_0_23),
              (std::vector<std::string>{"PRIMARY KEY (A, B)", "UNIQUE UB (B)", "INDEX IA (A)"}));
}

// Text columns past the key length of the server are indexed by their first characters (a
// prefix key, said); an index no server could take is left out, said with its reason.
TEST_F(clause_test, long_text_keys_hold_a_prefix_and_impossible_indexes_are_named) {
    // Worked numbers at 5.0.51 (utf8, 3 bytes a character): T300 and TXT are cut to 255
    // characters, I400 keeps 400 characters (1,200 bytes) whole, and IWIDE needs 255·3 + 255·3 + 4
    // = 1,534 bytes. At 10.11 (utf8mb4, 4 bytes): T300 fits whole, TXT takes 3,072 / 4 = 768, and
    // IWIDE leaves 3,072 − 300·4 − 4 = 1,868 bytes for T1200, 467 characters. IBIN and IGONE are
    // written at neither version.
    add(300, u"T300", VT_BSTR);
    add(200, u"T200A", VT_BSTR);
    add(200, u"T200B", VT_BSTR);
    add(0, u"BIN", VT_BLOB);
    add(0, u"TXT", VT_BSTR);
    add(10, u"N", VT_I4);
    add(1200, u"T1200", VT_BSTR);
    indexes.add(index(u"I300", {u"T300"}, true));
    indexes.add(index(u"I400", {u"T200A", u"T200B"}));
    indexes.add(index(u"IBIN", {u"N", u"BIN"}));
    indexes.add(index(u"ITXT", {u"TXT"}));
    indexes.add(index(u"IGONE", {u"NO_SUCH_COLUMN"}));
    indexes.add(index(u"IWIDE", {u"T1200", u"T300", u"N"}));
    // utf8, 3 bytes a character: a key part holds 255 characters, a key 3,072 bytes (1,024).
    EXPECT_EQ(indexes_for(v5_0_51),
              (std::vector<std::string>{
                  "UNIQUE `I300` (`T300`(255))", "INDEX `I400` (`T200A`, `T200B`)",
                  "INDEX `ITXT` (`TXT`(255))", "INDEX `IWIDE` (`T1200`(255), `T300`(255), `N`)"}));
    // utf8mb4 on a server of 3,072-byte key parts: 768 characters, shared within the key.
    EXPECT_EQ(indexes_for(v10_11),
              (std::vector<std::string>{"UNIQUE `I300` (`T300`)", "INDEX `I400` (`T200A`, `T200B`)",
                                        "INDEX `ITXT` (`TXT`(768))",
                                        "INDEX `IWIDE` (`T1200`(467), `T300`, `N`)"}));

    // The engine still holds the 10.11 version from the last indexes_for call, so the notes speak
    // of 768 characters and 3,072-byte keys. The table name passed here is what the notes carry;
    // chunks is reused, and the index chunks are appended after the column chunks.
    sql_schema_initializer init(u"T", schema, indexes, auto_name);
    std::vector<std::u16string> chunks;
    init.get_init_chunks(chunks);
    sql_indexes_initializer idx(init.schema(), indexes, auto_name, init.column_map(), u"T");
    idx.get_init_chunks(chunks);
    std::vector<std::string> notes;
    // Each note reads as kind, table.name, then the reason, matching the expected strings.
    for (const udb_object_note& n : idx.notes()) {
        notes.push_back(tk_to_utf8(n.kind + u" " + n.table + u"." + n.name + u": " + n.reason));
    }
    EXPECT_EQ(notes,
              (std::vector<std::string>{
                  "INDEX T.IBIN: its column BIN is binary data (BLOB)",
                  "PREFIX KEY T.ITXT: INDEX over the first 768 characters of TXT (keys of this "
                  "server hold 3,072 bytes)",
                  "INDEX T.IGONE: its column NO_SUCH_COLUMN is not in the table",
                  "PREFIX KEY T.IWIDE: INDEX over the first 467 characters of T1200 (keys of this "
                  "server hold 3,072 bytes)"}));
    // Only the indexes that hold their columns whole serve a foreign key.
    ASSERT_EQ(idx.written().size(), 2u);
    // At 10.11 only I300 and I400 keep their columns whole; the prefixed ITXT and IWIDE and the
    // dropped IBIN and IGONE are not in written().
    EXPECT_EQ(idx.written()[0].name, u"I300");
}

// 191 × 4 = 764 bytes fits in 767 and 192 × 4 = 768 does not, so only ILONG turns into a prefix,
// and only where the version has utf8mb4 with short key parts.
TEST_F(clause_test, text_keys_hold_a_prefix_where_utf8mb4_key_parts_are_short) {
    // utf8mb4 takes 4 bytes a character: 192 characters pass the 767 bytes an InnoDB key part
    // may hold on these servers, which would refuse the table.
    add(192, u"LONG", VT_BSTR);
    add(191, u"FITS", VT_BSTR);
    indexes.add(index(u"ILONG", {u"LONG"}, true));
    indexes.add(index(u"IFITS", {u"FITS"}));
    const std::vector<std::string> both{"UNIQUE `ILONG` (`LONG`)", "INDEX `IFITS` (`FITS`)"};
    const std::vector<std::string> prefixed{"UNIQUE `ILONG` (`LONG`(191))",
                                            "INDEX `IFITS` (`FITS`)"};
    // expected holds a reference to the vectors above, which outlive the case array.
    struct version_case {
        uint32_t version;
        const std::vector<std::string>& expected;
    } cases[] = {
        {v5_0_51, both},     // utf8: 3 bytes a character
        {v5_5_3, prefixed},  // utf8mb4, 767-byte key parts
        {sql_version(5, 7, 6), prefixed},
        {sql_version(5, 7, 7), both},  // 3072-byte key parts
        {sql_version(8, 0, 30), both},
        {sql_version(10, 1, 48), prefixed},  // MariaDB before 10.2.2
        {sql_version(10, 2, 2), both},
        {v10_11, both},
    };
    for (const version_case& c : cases) {
        // The version prints in hex, the way sql_version packs it.
        EXPECT_EQ(indexes_for(c.version), c.expected) << std::hex << c.version;
    }
}

// With one single-column index per column, the count that survives is capped by version: all 40 at
// 5.0.51, 31 at 4.1.0, 15 at 4.0.23.
TEST_F(clause_test, the_index_count_is_limited_by_version) {
    for (int i = 0; i < 40; ++i) {
        const std::u16string n = tk_widen_ascii(std::to_string(i));
        add(4, u"N" + n, VT_I4);
        indexes.add(index(u"I" + n, {u"N" + n}));
    }
    EXPECT_EQ(indexes_for(v5_0_51).size(), 40u);
    EXPECT_EQ(indexes_for(v4_1_0).size(), 31u);
    EXPECT_EQ(indexes_for(v4_0_23).size(), 15u);
}

// WIDE has 17 columns and is left out; the 31 single- or two-column indexes behind it are all
// written, and the first chunk is I0, so WIDE leaves no clause ahead of them.
TEST_F(clause_test, an_index_of_more_than_16_columns_is_skipped_and_not_counted) {
    std::vector<std::u16string> many;
    for (int i = 0; i < 17; ++i) {
        const std::u16string name = u"C" + tk_widen_ascii(std::to_string(i));
        add(1, name, VT_I1);
        many.push_back(name);
    }
    indexes.add(index(u"WIDE", many));
    for (int i = 0; i < 31; ++i) {
        indexes.add(index(u"I" + tk_widen_ascii(std::to_string(i)),
                          {u"C" + tk_widen_ascii(std::to_string(i % 17))}));
        // From I17 on, C0 is added as a second column, so these indexes differ in their columns
        // from I0 to I16 on the same leading column.
        if (i >= 17) indexes[indexes.size() - 1].fields.push_back(u"C0");
    }
    const auto chunks = indexes_for(v5_0_51);
    EXPECT_EQ(chunks.size(), 31u);
    EXPECT_EQ(chunks[0], "INDEX `I0` (`C0`)");
}

// An auto-increment column with no index starting with it gets an extra INDEX named after the
// column, written after the given indexes.
TEST_F(clause_test, an_auto_increment_column_gets_an_index_unless_one_starts_with_it) {
    add(4, u"ID", VT_I4, false, true);
    add(4, u"A", VT_I4);
    EXPECT_EQ(indexes_for(v5_0_51), (std::vector<std::string>{"INDEX `ID` (`ID`)"}));

    // A key that holds the column second does not count: InnoDB wants it first.
    indexes.add(index(u"AID", {u"A", u"ID"}));
    EXPECT_EQ(indexes_for(v5_0_51),
              (std::vector<std::string>{"INDEX `AID` (`A`, `ID`)", "INDEX `ID` (`ID`)"}));

    indexes.clear();
    indexes.add(index(u"PK", {u"ID"}, false, true));
    EXPECT_EQ(indexes_for(v5_0_51), (std::vector<std::string>{"PRIMARY KEY (`ID`)"}));

    // An index named like the column already exists: the extra index takes another name.
    indexes.clear();
    indexes.add(index(u"ID", {u"A"}));
    const auto chunks = indexes_for(v5_0_51);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1], "INDEX `ID00000` (`ID`)");
}

// The primary key over ID and DOC is not written, since DOC is a BLOB, so ID still needs and gets
// its own index.
TEST_F(clause_test, a_primary_key_over_a_blob_still_leaves_the_auto_column_indexed) {
    add(4, u"ID", VT_I4, false, true);
    add(0, u"DOC", VT_BLOB);
    indexes.add(index(u"PK", {u"ID", u"DOC"}, false, true));
    EXPECT_EQ(indexes_for(v5_0_51), (std::vector<std::string>{"INDEX `ID` (`ID`)"}));
}

TEST_F(clause_test, renamed_columns_are_named_in_the_index_clauses) {
    add(4, u"select", VT_I4);
    indexes.add(index(u"IX", {u"select"}));
    EXPECT_EQ(indexes_for(v4_0_23), (std::vector<std::string>{"INDEX IX (select00000)"}));
}

// table_option_clause is static, so the version comes as an argument: up to 4.0.22 TYPE=, from
// 4.0.23 ENGINE=; InnoDB asked of 3.23.30 comes out as MyISAM, while 3.23.58 gives InnoDB.
TEST_F(clause_test, the_table_options_follow_the_version_and_the_table_type) {
    struct option_case {
        uint32_t version;
        int32_t type;
        const char16_t* clause;
    };
    const option_case cases[] = {
        {v3_23_58, sql_engine::innodb, u" TYPE=InnoDB"},
        {v4_0_22, sql_engine::innodb, u" TYPE=InnoDB"},
        {v4_0_23, sql_engine::innodb, u" ENGINE=InnoDB"},
        {v3_23_30, sql_engine::innodb, u" TYPE=MyISAM"},
        {v5_0_51, sql_engine::myisam, u" ENGINE=MyISAM"},
        {v3_23_58, sql_engine::myisam, u" TYPE=MyISAM"},
    };
    for (const option_case& c : cases) {
        EXPECT_EQ(sql_database::table_option_clause(c.version, c.type), c.clause) << c.version;
    }
}

// From 4.1 a name is wrapped in backquotes and each backquote inside is doubled, so a name holding
// a semicolon stays one identifier; at 4.0.23 the name is returned as given.
TEST_F(clause_test, quote_name_doubles_backquotes_from_4_1) {
    engine.set_server_version(v4_1_0);
    EXPECT_EQ(engine.quote_name(u"my db"), u"`my db`");
    EXPECT_EQ(engine.quote_name(u"a`b"), u"`a``b`");
    EXPECT_EQ(engine.quote_name(u"x` ; DROP TABLE t; `"), u"`x`` ; DROP TABLE t; ```");
    engine.set_server_version(v4_0_23);
    EXPECT_EQ(engine.quote_name(u"my db"), u"my db");
}

TEST_F(clause_test, the_engine_is_a_single_instance) {
    EXPECT_EQ(&sql_engine::instance(), &engine);
    EXPECT_THROW(sql_engine second, tk_mail_assertion);
}

// The session mode of a load: the modes that read the statements' text otherwise go, strictness
// comes when the server has none, and the rest stays as the server has it.
TEST(sql_engine_mode, loading_sql_mode_from_the_servers) {
    // The cases show the rules: NO_BACKSLASH_ESCAPES, ANSI_QUOTES and ANSI are removed;
    // STRICT_TRANS_TABLES is put first only when neither strict mode is present (case four keeps
    // STRICT_ALL_TABLES alone); every other mode stays in the server's order.
    const struct {
        const char* server;
        const char* session;
    } cases[] = {
        {"STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION",
         "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION"},
        {"", "STRICT_TRANS_TABLES"},
        {"NO_BACKSLASH_ESCAPES", "STRICT_TRANS_TABLES"},
        {"ANSI_QUOTES,NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES", "STRICT_ALL_TABLES"},
        {"REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ONLY_FULL_GROUP_BY,ANSI",
         "STRICT_TRANS_TABLES,REAL_AS_FLOAT,PIPES_AS_CONCAT,IGNORE_SPACE,ONLY_FULL_GROUP_BY"},
        {"STRICT_TRANS_TABLES,STRICT_ALL_TABLES,NO_ZERO_DATE,NO_ZERO_IN_DATE,TRADITIONAL",
         "STRICT_TRANS_TABLES,STRICT_ALL_TABLES,NO_ZERO_DATE,NO_ZERO_IN_DATE,TRADITIONAL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sql_engine::loading_sql_mode(c.server), c.session) << c.server;
    }
    // A server before strict modes (MySQL 4.1) would refuse the whole setting with one.
    EXPECT_EQ(sql_engine::loading_sql_mode("ANSI_QUOTES,IGNORE_SPACE", false), "IGNORE_SPACE");
    EXPECT_EQ(sql_engine::loading_sql_mode("", false), "");
}

}  // namespace
