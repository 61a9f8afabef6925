#pragma once

#include <QString>
#include <QStringList>

// The files a build of `source` reads: the source, and the files it includes (`Include
// "name.bb"` lines, in any letter case) and they in turn, found as the compilers find them:
// relative to the source's folder, each name matched without regard to case where the folder
// has no entry of the exact name (each folder listed at most once, however many names it
// lacks). Each file once, in the order found, at most `limit`; a file that is not there, not
// a regular file or larger than a source can be is not read (nor waited on), but it is in
// the list: a save may make it.
QStringList filesOfSource(const QString& source, qsizetype limit = 256);
