# Helpers shared by every folder's CMakeLists.txt.

# Adds every immediate sub-folder that has its own CMakeLists.txt, in name order.
function(kestrune_add_subdirectories)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT entries)
    foreach(dir ${entries})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# kestrune_add_test(<name> SOURCES <files...> LIBS <targets...> [THREADS])
# One GoogleTest executable; every test case becomes its own ctest entry. THREADS labels the tests
# "threads" so that the ThreadSanitizer pass of .ci/run picks them up.
function(kestrune_add_test name)
    cmake_parse_arguments(ARG "THREADS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} kestrune_test_support GTest::gtest GTest::gtest_main GTest::gmock)
    # One label only: a list would reach the generated test script split into separate words.
    set(label unit)
    if(ARG_THREADS)
        set(label threads)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()
