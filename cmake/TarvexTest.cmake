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
    gtest_discover_tests(${T_NAME}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "XDG_CONFIG_HOME=${home}" TIMEOUT 300)
endfunction()
