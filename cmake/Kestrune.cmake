# Helpers shared by every folder's CMakeLists.txt.

# kestrune_add_subdirectories([EXCEPT <folders...>])
# Adds every immediate sub-folder that has its own CMakeLists.txt, in name order, but those named.
function(kestrune_add_subdirectories)
    cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
    file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT entries)
    if(ARG_EXCEPT)
        list(REMOVE_ITEM entries ${ARG_EXCEPT})
    endif()
    foreach(dir ${entries})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# kestrune_add_test(<name> SOURCES <files...> LIBS <targets...> [THREADS] [SLOW] [XDISPLAY])
# One GoogleTest executable; every test case becomes its own ctest entry. THREADS labels the tests
# "threads" so that the ThreadSanitizer pass picks them up (and `kestrune_threads_tests` builds the
# program); SLOW marks programs that wait on pseudo-terminals, real time, X or an install, which CI
# runs in one pass only. XDISPLAY: the tests start a virtual X server with `xvfb-run -a`, which picks
# its display number by looking for a free one, so two at once could pick the same: they run one at
# a time.
function(kestrune_add_test name)
    cmake_parse_arguments(ARG "THREADS;SLOW;XDISPLAY" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} kestrune_test_support GTest::gtest GTest::gtest_main GTest::gmock)
    set_property(GLOBAL APPEND PROPERTY KESTRUNE_TEST_TARGETS ${name})
    # One label only: a list would reach the generated test script split into separate words. Labels
    # are matched as regular expressions, so "slow_threads" is picked by -L threads and left by -LE slow.
    set(label unit)
    if(ARG_THREADS AND ARG_SLOW)
        set(label slow_threads)
    elseif(ARG_THREADS)
        set(label threads)
    elseif(ARG_SLOW)
        set(label slow)
    endif()
    if(ARG_THREADS)
        set_property(GLOBAL APPEND PROPERTY KESTRUNE_THREAD_TEST_TARGETS ${name})
    endif()
    # The players keep settings in the user's settings folder; a test must neither read the settings
    # of whoever runs it nor leave its own there.
    set(properties LABELS ${label} TIMEOUT 300 ENVIRONMENT XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-settings)
    if(ARG_XDISPLAY)
        list(APPEND properties RESOURCE_LOCK x_display)
    endif()
    # The long ones first, so that a parallel run does not end on one of them alone: ctest orders by
    # cost where it has not yet timed the tests (a fresh tree).
    if(ARG_SLOW OR ARG_XDISPLAY)
        list(APPEND properties COST 10)
    endif()
    # The one list of ThreadSanitizer suppressions, for the test and every program it starts.
    if(KESTRUNE_SANITIZE MATCHES "thread")
        list(APPEND properties ENVIRONMENT_MODIFICATION
             "TSAN_OPTIONS=string_append::suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan.supp")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# kestrune_unity_batches_only(<folder>)
# Leaves every target below the folder that has a single source out of the unity build: a batch of one
# saves nothing, and GCC would take the source for a header (it reports fixtures in an anonymous
# namespace, -Wsubobject-linkage).
function(kestrune_unity_batches_only dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            get_target_property(sources ${target} SOURCES)
            list(FILTER sources INCLUDE REGEX "\\.(c|cc|cpp|cxx)$")
            list(LENGTH sources count)
            if(count LESS 2)
                set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
            endif()
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        kestrune_unity_batches_only(${subdir})
    endforeach()
endfunction()
