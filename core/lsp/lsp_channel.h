#pragma once

#include <QString>

// The language server's channel to its client: the standard input and output it was started
// with, taken for the protocol alone (one implementation per platform). Once taken, the
// process's standard input is the null device, so that no compiler it starts reads the
// client's messages, and its standard output is its standard error, so that nothing but the
// protocol reaches the client.
namespace lsp_channel {

// False, with the reason, when the streams cannot be taken.
bool take(QString* why);
// Waits for the client's next bytes: how many were read, 0 at the end of its input, -1 on a
// failure (`why` says which).
qint64 read(char* data, qint64 size, QString* why);
// Writes all of it; false once the client no longer reads.
bool write(const char* data, qint64 size);

} // namespace lsp_channel
