# What a Windows user takes: one zip with zandrell.exe and its console twin zandrell.com, an
# empty bcc.cfg to fill in from the window, and a README ("cpack -G ZIP" in the build folder;
# scripts/build-windows.sh does it). The executables are stripped: the symbols would triple
# their size.
foreach(program zandrell zandrell_console)
    target_link_options(${program} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-s>)
endforeach()
install(TARGETS zandrell zandrell_console RUNTIME DESTINATION .)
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
