# The Debian package (cpack -G DEB in the build folder): the installed files, a copyright
# file, a changelog and the manual page, and dependencies on Debian's package names found from the libraries
# the program links (dpkg-shlibdeps).
include(GNUInstallDirs)

set(zandrell_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/zandrell)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${zandrell_doc_dir})
# A placeholder in a domain that never takes mail, until the package has a real maintainer.
set(ZANDRELL_PACKAGE_MAINTAINER "Zandrell developers <dev@zandrell.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
# Packages ship their changelog compressed, without a time stamp that would change it. Made
# when the build is configured (again whenever changelog.in changes), so that installing
# needs no other target than the program.
set(zandrell_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
execute_process(COMMAND gzip -n -9 -c ${CMAKE_BINARY_DIR}/packaging/changelog
    OUTPUT_FILE ${zandrell_changelog} COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${zandrell_changelog} DESTINATION ${zandrell_doc_dir})
# The manual page is made from the program's own --help and --version (help2man), with the
# sections they do not hold (the files, the exit statuses) from zandrell.h2m.
find_program(ZANDRELL_HELP2MAN help2man)
if(ZANDRELL_HELP2MAN)
    set(zandrell_manual ${CMAKE_BINARY_DIR}/packaging/zandrell.1.gz)
    add_custom_command(OUTPUT ${zandrell_manual}
        COMMAND ${ZANDRELL_HELP2MAN} --no-info --section=1 "--manual=User Commands"
            --include=${CMAKE_CURRENT_LIST_DIR}/zandrell.h2m
            --output=${CMAKE_BINARY_DIR}/packaging/zandrell.1 $<TARGET_FILE:zandrell>
        COMMAND gzip -n -9 -f ${CMAKE_BINARY_DIR}/packaging/zandrell.1
        DEPENDS zandrell ${CMAKE_CURRENT_LIST_DIR}/zandrell.h2m VERBATIM)
    add_custom_target(zandrell_manual ALL DEPENDS ${zandrell_manual})
    install(FILES ${zandrell_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(WARNING "help2man not found: the manual page is not made (scripts/install-deps.sh "
        "package installs it)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zandrell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZANDRELL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "resident launcher for the Blitz compilers on F5, F6 and F7")
set(CPACK_PACKAGE_DESCRIPTION
    "Zandrell keeps the paths of the command-line compilers of Blitz2D, Blitz3D
and BlitzPlus and of one source file in a small window, and holds the keys F5
(Run), F6 (Debug) and F7 (Exe) for the whole desktop, also while it waits in
the notification area, to start the current compiler on the source file.
Compilers ending in .exe are run through wine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS wine)
include(CPack)
