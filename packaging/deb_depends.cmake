# Included by cpack before it builds the Debian package: sets the package's Depends from the
# libraries its images link, as dpkg-shlibdeps finds them.
#
# CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS would do the same, but it also adds maintainer scripts
# that run ldconfig for every shared object in or just below /usr/lib, and the platform library in
# /usr/lib/kestrune/ is private: every image finds it through its RUNPATH, never through the loader's
# cache. So the dependencies are found here and the package has no maintainer scripts at all.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
include(${CPACK_KESTRUNE_IMAGES_FILE})

find_program(SHLIBDEPS_COMMAND dpkg-shlibdeps REQUIRED)
# dpkg-shlibdeps wants a debian/control in its working folder; an empty one will do.
set(work ${CPACK_KESTRUNE_WORK_DIR})
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "")
set(private_dirs)
foreach(dir ${CPACK_KESTRUNE_PRIVATE_LIB_DIRS})
    list(APPEND private_dirs -l${dir})
endforeach()
execute_process(
    COMMAND ${SHLIBDEPS_COMMAND} ${private_dirs} --ignore-missing-info -O ${KESTRUNE_PACKAGED_IMAGES}
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE found
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps failed (${status}): ${errors}")
endif()
string(REGEX REPLACE "^.*Depends=" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${found}")
