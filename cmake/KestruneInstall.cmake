# Install layout and the Debian package. Included last by the top-level CMakeLists.txt, once every
# target exists.
#
#   bin/                          kestrune-play and the tools
#   lib/kestrune/                 the platform library (private: nothing outside the package links it)
#   lib/kestrune/add-ons/         the input add-ons the player loads by default
#   lib/kestrune/translators/     the translators the roster loads by default
#
# The build tree has the same shape, and every image finds the platform library through a RUNPATH
# relative to itself, so an install (or the package) can be moved to any prefix. The build tree's
# images carry that same RUNPATH: no absolute build folder, and none of the empty elements (the
# current folder) with which CMake pads a build RUNPATH it means to rewrite at install, through which
# a player started in a folder holding a library of the same name would load that one.

# kestrune_install_image(<target> <destination below the prefix> <RUNPATH to the platform library>)
function(kestrune_install_image target destination runpath)
    if(NOT TARGET ${target})
        return()
    endif()
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${runpath}")
    install(TARGETS ${target} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination})
endfunction()

kestrune_install_image(platform ${KESTRUNE_LIB_SUBDIR} "$ORIGIN")
# The Qt desktop module sits beside the platform library, which loads it on demand.
kestrune_install_image(kestrune_qt_desktop ${KESTRUNE_LIB_SUBDIR} "$ORIGIN")
foreach(program kestrune-play kestrune-player kestrune-make-album kestrune-rsrc)
    kestrune_install_image(${program} bin "$ORIGIN/../${KESTRUNE_LIB_SUBDIR}")
endforeach()
foreach(addon Kestrune SndfileDecoder)
    kestrune_install_image(${addon} ${KESTRUNE_LIB_SUBDIR}/add-ons "$ORIGIN/..")
endforeach()
# The programs find the add-ons relative to themselves (TAddOnLoader::DefaultFolder).
target_compile_definitions(kestrune_host PRIVATE KESTRUNE_ADDON_DIR_RELATIVE="../${KESTRUNE_LIB_SUBDIR}/add-ons")
foreach(translator ArchiveTranslator ZipTranslator)
    kestrune_install_image(${translator} ${KESTRUNE_LIB_SUBDIR}/translators "$ORIGIN/..")
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/kestrune)

# make deb: a binary package built from the install above.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestrune developers <kestrune@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio player that plays the audio files inside archives")
set(CPACK_PACKAGE_DESCRIPTION "kestrune-play loads input add-ons; the archive add-on lists zip, 7z, \
tar, rar, iso and other archives through a libarchive translator and extracts each entry when its \
turn comes.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The platform library ships in the package itself; dpkg-shlibdeps must look for it there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/${KESTRUNE_LIB_SUBDIR})
set(CPACK_STRIP_FILES ON)

include(CPack)
