/*
 * Each call opens its own local QFile, whose destructor closes it on return.
 */
#pragma once

// Whole-file reads and writes for the tests' fixtures.

#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // Empty content still creates or empties the file and returns true.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}
