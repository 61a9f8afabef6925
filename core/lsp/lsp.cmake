# The language server (zandrell --lsp): the protocol and what it knows of Blitz sources.
target_sources(zandrell_core PRIVATE
    lsp/lsp_framing.cpp lsp/lsp_framing.h
    lsp/lsp_channel.h
    lsp/lsp_input.cpp lsp/lsp_input.h
    lsp/command_syntax.cpp lsp/command_syntax.h
    lsp/command_catalog.cpp lsp/command_catalog.h
    lsp/blitz_source.cpp lsp/blitz_source.h
    lsp/language_server.cpp lsp/language_server.h)
if(WIN32)
    target_sources(zandrell_core PRIVATE lsp/lsp_channel_win.cpp)
else()
    target_sources(zandrell_core PRIVATE lsp/lsp_channel_unix.cpp)
endif()
target_include_directories(zandrell_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/lsp)
