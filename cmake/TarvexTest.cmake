# tarvex_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable per folder. Every test program runs with a
# configuration folder of its own, so no test ever reads or writes the real
# user's profile (tests that write it point XDG_CONFIG_HOME at a folder of their
# own as well).
function(tarvex_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    set(home ${CMAKE_BINARY_DIR}/test-home/${T_NAME})
    file(MAKE_DIRECTORY ${home})
    # A case on a PostgreSQL server (".../Server") runs beside a server of its own:
    # tarvex_add_server_test.
    gtest_discover_tests(${T_NAME}
        TEST_FILTER -*/Server
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "XDG_CONFIG_HOME=${home}" TIMEOUT 300)
endfunction()

# tarvex_add_server_test(TARGET test_program)
# Runs a test program's PostgreSQL cases (those named ".../Server") beside a
# server of their own: pg_virtualenv makes a throw-away cluster on a loopback
# port in a temporary folder (-t: also as root, so two runs never meet), names it
# in PGHOST/PGPORT/PGUSER/PGPASSWORD, and removes it afterwards.
find_program(PG_VIRTUALENV pg_virtualenv)
function(tarvex_add_server_test)
    cmake_parse_arguments(T "" "TARGET" "" ${ARGN})
    if(NOT PG_VIRTUALENV)
        message(WARNING "pg_virtualenv not found: the PostgreSQL cases of ${T_TARGET} do not run")
        return()
    endif()
    set(home ${CMAKE_BINARY_DIR}/test-home/${T_TARGET}-server)
    file(MAKE_DIRECTORY ${home})
    add_test(NAME ${T_TARGET}.OnAPostgreSQLServer
             COMMAND ${PG_VIRTUALENV} -t $<TARGET_FILE:${T_TARGET}> --gtest_filter=*/Server)
    set_tests_properties(${T_TARGET}.OnAPostgreSQLServer PROPERTIES
        ENVIRONMENT "XDG_CONFIG_HOME=${home}" TIMEOUT 600
        # One server at a time: two starting together would race for a port.
        RESOURCE_LOCK pg_virtualenv)
endfunction()
