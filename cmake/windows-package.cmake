# What a Windows user takes: one zip with zandrell.exe, an empty bcc.cfg to fill in from the
# window, and a README ("cpack -G ZIP" in the build folder; scripts/build-windows.sh does it).
# The exe is stripped: the symbols would triple its size.
target_link_options(zandrell PRIVATE $<$<NOT:$<CONFIG:Debug>>:-s>)
install(TARGETS zandrell RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/bcc.cfg ${PROJECT_SOURCE_DIR}/packaging/README.txt
    DESTINATION .)

set(CPACK_PACKAGE_NAME zandrell)
set(CPACK_PACKAGE_VENDOR Orvekin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME zandrell-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_GENERATOR ZIP)
# The files sit in a folder of their own inside the zip, so that unpacking makes one folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
