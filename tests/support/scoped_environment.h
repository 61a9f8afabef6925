#pragma once

// Environment variables set or unset for one scope, each given back its value (or its
// absence) when the scope ends, so that a table's rows never see each other's.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class ScopedEnvironment {
public:
    // "NAME=value" sets NAME, a bare "NAME" unsets it; later entries win.
    explicit ScopedEnvironment(const QStringList& assignments) {
        for (const QString& assignment : assignments) {
            const QByteArray name = assignment.section(u'=', 0, 0).toLocal8Bit();
            saved_.append(
                {name, qEnvironmentVariableIsSet(name.constData()), qgetenv(name.constData())});
            if (assignment.contains(u'='))
                qputenv(name.constData(), assignment.section(u'=', 1).toLocal8Bit());
            else
                qunsetenv(name.constData());
        }
    }
    ~ScopedEnvironment() {
        // Backwards, so that a name given twice gets its first value back.
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->wasSet)
                qputenv(it->name.constData(), it->value);
            else
                qunsetenv(it->name.constData());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    struct Saved {
        QByteArray name;
        bool wasSet = false;
        QByteArray value;
    };
    QList<Saved> saved_;
};
