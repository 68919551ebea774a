# Install layout and the Debian package. Included last by the top-level CMakeLists.txt, once every
# target exists.
#
#   bin/                          kestrune-play and the tools
#   lib/kestrune/                 the platform library (private: nothing outside the package links it)
#   lib/kestrune/add-ons/         the input add-ons the player loads by default
#   lib/kestrune/translators/     the translators the roster loads by default
#   share/                        the .desktop file, the icon, manual pages, the bash completion and
#                                 kestrune/languages/, the language tables (made by data/)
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
    # The package's dependencies are found from these (packaging/deb_depends.cmake).
    set_property(GLOBAL APPEND PROPERTY KESTRUNE_INSTALLED_IMAGES $<TARGET_FILE:${target}>)
endfunction()

kestrune_install_image(platform ${KESTRUNE_LIB_SUBDIR} "$ORIGIN")
# The Qt desktop module sits beside the platform library, which loads it on demand.
kestrune_install_image(kestrune_qt_desktop ${KESTRUNE_LIB_SUBDIR} "$ORIGIN")
# So does the kit's picture reader, which it loads when a picture is first read.
kestrune_install_image(kestrune_pictures ${KESTRUNE_LIB_SUBDIR} "$ORIGIN")
# So does the desktop player's media player service, which the player loads when it shows its window.
kestrune_install_image(kestrune_mpris ${KESTRUNE_LIB_SUBDIR} "$ORIGIN")
# So do the players' sinks and picture reader on the audio libraries, loaded when playing starts.
kestrune_install_image(kestrune_media ${KESTRUNE_LIB_SUBDIR} "$ORIGIN")
# And the decoder add-on's module on libsndfile and TagLib, which the add-on loads when first asked,
# the archive translator's on libarchive and the zip translator's on libzip, which each translator loads
# when a request needs it.
kestrune_install_image(kestrune_sndfile ${KESTRUNE_LIB_SUBDIR} "$ORIGIN")
kestrune_install_image(kestrune_libarchive ${KESTRUNE_LIB_SUBDIR} "$ORIGIN")
kestrune_install_image(kestrune_libzip ${KESTRUNE_LIB_SUBDIR} "$ORIGIN")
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
# data/ lays these out in the build tree as they are installed.
foreach(folder applications icons man bash-completion kestrune)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/share/${folder} DESTINATION share)
endforeach()
# The package's maintainer, in the control file and the changelog.
set(KESTRUNE_MAINTAINER "Kestrune developers <kestrune@example.org>")
# Debian wants a changelog in every package; the dated line is the configure time, or
# SOURCE_DATE_EPOCH when set, so that a rebuild of the same sources can give the same package.
string(TIMESTAMP KESTRUNE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/kestrune)

# make deb: a binary package built from the install above.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KESTRUNE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio player that plays the audio files inside archives")
# Debian shows the description as it is written: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "kestrune-play (in a terminal) and kestrune-player (in a window) play\n\
audio files, folders and playlists through input add-ons. The archive add-on\n\
lists zip, 7z, tar, rar, iso and other archives through the archive translators\n\
and extracts each entry when its turn comes, so that an archive of music plays\n\
without being unpacked first.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# Depends comes from dpkg-shlibdeps run on the installed images at package time (not CPack's
# SHLIBDEPS, which would add ldconfig calls for the private platform library).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/deb_depends.cmake)
get_property(packaged_images GLOBAL PROPERTY KESTRUNE_INSTALLED_IMAGES)
set(CPACK_KESTRUNE_IMAGES_FILE ${CMAKE_BINARY_DIR}/packaging/images.cmake)
file(GENERATE OUTPUT ${CPACK_KESTRUNE_IMAGES_FILE}
    CONTENT "set(KESTRUNE_PACKAGED_IMAGES \"${packaged_images}\")\n")
set(CPACK_KESTRUNE_WORK_DIR ${CMAKE_BINARY_DIR}/packaging/shlibdeps)
# The platform library ships in the package itself; dpkg-shlibdeps must look for it there.
set(CPACK_KESTRUNE_PRIVATE_LIB_DIRS ${CMAKE_BINARY_DIR}/${KESTRUNE_LIB_SUBDIR})
set(CPACK_STRIP_FILES ON)

include(CPack)
