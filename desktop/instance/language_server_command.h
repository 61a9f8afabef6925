#pragma once

// zandrell --lsp: the language server on standard input and output until the client ends it
// or closes its pipe. Its checks are those of zandrell --check (BuildCommand). Returns the
// exit code: 0 after the protocol's shutdown and exit, 1 otherwise.
int runLanguageServer(int argc, char* argv[]);
