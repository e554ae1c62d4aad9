# veltinspect run as a program on small dumps from the fixture writers: refused files, both
# output forms, --table and --rows, unreadable rows, Data Pump foreign keys, bad arguments.
velt_add_test(NAME veltinspect_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veltinspect_test.cpp
    LIBS velt_dumpreader velt_test_fixtures
    LABELS unit)
target_compile_definitions(veltinspect_tests PRIVATE
    VELTINSPECT_PATH="$<TARGET_FILE:veltinspect>")
add_dependencies(veltinspect_tests veltinspect)
