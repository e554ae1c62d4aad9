# The threads of the wizard and the converter under ThreadSanitizer. Sourced by scripts/test.
# velt_tsan_tests: builds only the tests that run threads into build-tsan/ (VELT_TSAN, without
# the Qt layer) and runs them: the worker threads themselves (tk_thread, tk_job_thread), the MySQL
# cursor that sends one batch while it builds the next (against the private server), the
# converter's progress counters and its stop request, and the wizard's page logic with its
# dump-open and conversion workers, Cancel included (against the private server too when
# VELT_TEST_MYSQL_* name one), a server that dies under a running conversion, and VELTAGENT
# loading several tables at once (the program built with ThreadSanitizer, run by its tests: a
# report changes its exit status).
# Returns non-zero when a build fails, a test fails or ThreadSanitizer reports anything.
velt_tsan_tests() {
    local build=$velt_root/build-tsan status=0 jobs
    jobs=$(nproc 2>/dev/null || echo 2)
    cmake -S "$velt_root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_TSAN=ON \
        -DVELT_BUILD_WIZARD=OFF -DVELT_BUILD_BENCHMARKS=OFF >"$build.configure.log" 2>&1 || {
        cat "$build.configure.log" >&2
        echo "error: configuring the ThreadSanitizer build in $build failed; see above." >&2
        return 1
    }
    local runs=(
        "tests/toolkit/toolkit_tests tk_thread.*:tk_job_thread.*:error_handler.*"
        "tests/mysql/mysql_server_tests *"
        "tests/converter/converter_tests *"
        "tests/wizard/wizard_tests *"
        "tests/wizard/wizard_server_tests *"
        "tests/wizard/wizard_server_lost_tests *"
        "tests/apps/veltagent_server_tests *tables_loaded_at_once*:*load_at_once*"
    )
    local targets=() run
    for run in "${runs[@]}"; do targets+=("$(basename "${run%% *}")"); done
    cmake --build "$build" -j "$jobs" --target "${targets[@]}" || {
        echo "error: the ThreadSanitizer build in $build failed; see above." >&2
        return 1
    }
    # A report makes the test program exit with status 66 once it has run all its cases.
    (
        export TSAN_OPTIONS="second_deadlock_stack=1 exitcode=66"
        export QT_QPA_PLATFORM=offscreen VELT_SOURCE_DIR=$velt_root VELT_BINARY_DIR=$build
        for run in "${runs[@]}"; do
            local program=$build/${run%% *} filter=${run#* }
            echo "-- ${program#"$build"/} --gtest_filter=$filter"
            "$program" --gtest_filter="$filter" --gtest_brief=1 || {
                echo "error: ${program##*/} failed under ThreadSanitizer (status $?)." >&2
                status=1
            }
        done
        exit $status
    )
}
