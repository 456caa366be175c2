# Installing Tuneweld like any Linux tool: `cmake --install build [--prefix DIR]`
# puts the program, its manual page, its bash completion and its documentation
# (README compressed, licence, the example song, bank and map) under the
# prefix, and `cpack -G DEB` in a build folder configured with
# -DTUNEWELD_DEBIAN_FLAGS=ON makes a Debian package of the same files.
include(GNUInstallDirs)

set(TUNEWELD_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tuneweld)
set(TUNEWELD_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS tuneweld RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The modules of --render and --picture, in the program's module folder,
# lib/tuneweld/modules beside bin, where the program looks for them
# (TUNEWELD_MODULE_SUBDIR): not the multiarch library folder, which no
# program's folder names, and a folder below lib/tuneweld, since CPack calls
# ldconfig in the package's scripts for a shared object in lib or a folder
# right below it, and these are no libraries for the loader's cache.
# dpkg-shlibdeps finds their libraries for the package's Depends.
install(TARGETS tuneweld-render LIBRARY DESTINATION lib/tuneweld/modules)
install(TARGETS tuneweld-picture LIBRARY DESTINATION lib/tuneweld/modules)
install(FILES ${TUNEWELD_PACKAGING_OUT}/tuneweld.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tuneweld.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tuneweld)
# The README is installed compressed, as Debian's tools compress documentation
# over 4 KiB: gzip -9n (the highest compression, no name or time stamp), so the
# same README always gives the same bytes.
find_program(TUNEWELD_GZIP gzip REQUIRED)
set(TUNEWELD_README_GZ ${TUNEWELD_PACKAGING_OUT}/README.md.gz)
add_custom_command(OUTPUT ${TUNEWELD_README_GZ}
                   COMMAND sh -c "\"$0\" -9nc \"$1\" >\"$2.part\" && mv \"$2.part\" \"$2\"" ${TUNEWELD_GZIP}
                           ${PROJECT_SOURCE_DIR}/README.md
                           ${TUNEWELD_README_GZ}
                   DEPENDS ${PROJECT_SOURCE_DIR}/README.md
                   COMMENT "Compressing README.md"
                   VERBATIM)
add_custom_target(readme_gz ALL DEPENDS ${TUNEWELD_README_GZ})
install(FILES ${TUNEWELD_README_GZ} ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TUNEWELD_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/example.rol ${PROJECT_SOURCE_DIR}/examples/example.bnk
              ${PROJECT_SOURCE_DIR}/examples/example.map
        DESTINATION ${TUNEWELD_DOC_DIR}/examples)

# The Debian package's changelog must name this version in its newest entry.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog TUNEWELD_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TUNEWELD_CHANGELOG_TOP MATCHES "^tuneweld \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}: "
                      "add one for it")
endif()

# The package's copyright file: the copyright line and the permission notice
# and disclaimer of LICENSE, under a short header.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TUNEWELD_LICENSE_LINES)
set(TUNEWELD_COPYRIGHT "")
set(TUNEWELD_LICENSE_TEXT "")
foreach(line IN LISTS TUNEWELD_LICENSE_LINES)
  if(line MATCHES "^Copyright ")
    set(TUNEWELD_COPYRIGHT "${line}")
  elseif(TUNEWELD_COPYRIGHT AND NOT (TUNEWELD_LICENSE_TEXT STREQUAL "" AND line STREQUAL ""))
    string(APPEND TUNEWELD_LICENSE_TEXT "${line}\n")
  endif()
endforeach()
string(STRIP "${TUNEWELD_LICENSE_TEXT}" TUNEWELD_LICENSE_TEXT)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${TUNEWELD_PACKAGING_OUT}/copyright @ONLY)

set(TUNEWELD_MAINTAINER "Tuneweld developers <tuneweld@example.org>"
    CACHE STRING "The maintainer named by the Debian package")
string(REGEX REPLACE "^.*<([^>]+)>.*$" "\\1" TUNEWELD_MAINTAINER_ADDRESS "${TUNEWELD_MAINTAINER}")

# The manual page carries the project's version, the copyright line of
# LICENSE, the maintainer's address and the example map as it ships, each
# backslash and minus written as roff wants them.
file(READ ${PROJECT_SOURCE_DIR}/examples/example.map TUNEWELD_EXAMPLE_MAP)
string(REPLACE "\\" "\\e" TUNEWELD_EXAMPLE_MAP "${TUNEWELD_EXAMPLE_MAP}")
string(REPLACE "-" "\\-" TUNEWELD_EXAMPLE_MAP "${TUNEWELD_EXAMPLE_MAP}")
string(STRIP "${TUNEWELD_EXAMPLE_MAP}" TUNEWELD_EXAMPLE_MAP)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/example.map)
configure_file(${PROJECT_SOURCE_DIR}/packaging/tuneweld.1.in ${TUNEWELD_PACKAGING_OUT}/tuneweld.1 @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tuneweld)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tuneweld developers")
set(CPACK_PACKAGE_CONTACT "${TUNEWELD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of ROL songs and BNK banks into MIDI files")
set(CPACK_PACKAGE_DESCRIPTION
  "Tuneweld converts a song in the ROL format, with the instruments of its BNK
instrument bank, into one Standard MIDI File (format 0, one track, 420 ticks
per quarter note). These formats come from the music software of the MS-DOS
era; the MIDI file plays in any MIDI player or synthesizer.

Every voice of the song becomes a MIDI channel, and the instruments' sound
parameters travel in sequencer-specific events. A failed conversion leaves
an existing output file untouched.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TUNEWELD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The font the picture module draws a PNG's text with, read as a file (no
# library names it, so dpkg-shlibdeps cannot find it); the computed
# dependencies are added to it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
# The General MIDI sounds --render plays the song with by default.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fluid-soundfont-gm)
# What a Debian package holds beyond the installed files (its copyright file
# and changelog, the manual page compressed) is added to the staged tree by
# this script, after CPack installed into it and before it packs it.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian_layout.cmake.in
               ${TUNEWELD_PACKAGING_OUT}/debian_layout.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${TUNEWELD_PACKAGING_OUT}/debian_layout.cmake)
include(CPack)

# Quick checks of these files, with the unit tests; scripts/test adds the
# install, the package and the README's first command.
if(TUNEWELD_TESTS)
  add_test(NAME packaging.setup_lists COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check_setup_list)
  add_test(NAME packaging.completion
           COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check_completion ${PROJECT_SOURCE_DIR}/packaging/tuneweld.bash)
  add_test(NAME packaging.example_map
           COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check_example_map $<TARGET_FILE:tuneweld> ${PROJECT_SOURCE_DIR})
  add_test(NAME packaging.man_page
           COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check_man_page ${TUNEWELD_PACKAGING_OUT}/tuneweld.1
                   $<TARGET_FILE:tuneweld> ${PROJECT_SOURCE_DIR})
endif()
