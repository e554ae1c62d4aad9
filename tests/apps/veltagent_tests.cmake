# VELTAGENT is tested through the built program; the tests find it through VELTAGENT_PATH.
add_library(veltagent_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/veltagent_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exact_cells.cpp)
target_compile_definitions(veltagent_test_support PRIVATE VELTAGENT_PATH="$<TARGET_FILE:VELTAGENT>")
target_compile_definitions(veltagent_test_support PUBLIC
    VELTINSPECT_PATH="$<TARGET_FILE:veltinspect>")
target_link_libraries(veltagent_test_support PUBLIC velt_test_fixtures velt_mysql velt_dumpreader
    GTest::gtest)
add_dependencies(veltagent_test_support VELTAGENT veltinspect)

velt_add_test(NAME veltagent_cli_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veltagent_cli_test.cpp
    LIBS veltagent_test_support)
velt_add_test(NAME veltagent_server_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veltagent_server_test.cpp
    LIBS veltagent_test_support
    LABELS server)
velt_add_test(NAME veltagent_real_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veltagent_real_test.cpp
    LIBS veltagent_test_support
    LABELS real server)
velt_add_test(NAME veltagent_schema_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veltagent_schema_test.cpp
    LIBS veltagent_test_support
    LABELS server)
velt_add_test(NAME veltagent_pump_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veltagent_pump_test.cpp
    LIBS veltagent_test_support
    LABELS real server)
# A server of the test's own killed in the middle of a large table (slow: it installs and starts
# that server, and starts it again to look at what arrived).
velt_add_test(NAME veltagent_server_lost_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veltagent_server_lost_test.cpp
    LIBS veltagent_test_support
    LABELS slow)
target_compile_definitions(veltagent_server_lost_tests PRIVATE
    VELT_MARIADB_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/lib/mariadb.sh")
# Values at the edges of what Oracle stores, from both kinds of dump, into the server and a
# replayed script, cell by cell.
velt_add_test(NAME veltagent_exact_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veltagent_exact_test.cpp
    LIBS veltagent_test_support
    LABELS server)
# Every cell of every readable real dump of ../shared/fixtures, in the server and a replayed
# script, against the reader's own decode.
velt_add_test(NAME veltagent_real_values_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veltagent_real_values_test.cpp
    LIBS veltagent_test_support
    LABELS real server slow)
# The account of a run (--report) and its plan (--dry-run), into scripts; the real HR dump's report
# against the reader's view when ../shared/fixtures is there.
velt_add_test(NAME veltagent_report_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veltagent_report_test.cpp
    LIBS veltagent_test_support
    LABELS real)
# Object columns: the shared spatial dump, geometries of every kind, user types as JSON, spatial
# indexes and a table that cannot be parsed, into the server and through a replayed script.
velt_add_test(NAME veltagent_objects_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veltagent_objects_test.cpp
    LIBS veltagent_test_support
    LABELS server real)
