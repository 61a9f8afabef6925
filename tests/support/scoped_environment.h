#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Environment variables set or unset for one test or one row, each given back its value (or
// its absence) when the scope ends, however it ends (a failed QCOMPARE returns early), so
// that a table's rows never see each other's.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    // "NAME=value" sets NAME, a bare "NAME" unsets it; later entries win.
    explicit ScopedEnvironment(const QStringList& assignments) {
        for (const QString& assignment : assignments) {
            const QByteArray name = assignment.section(u'=', 0, 0).toLocal8Bit();
            if (assignment.contains(u'='))
                set(name, assignment.section(u'=', 1).toLocal8Bit());
            else
                unset(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        // Latest first, so that a variable changed twice ends as it began.
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }

    void set(const QByteArray& name, const QByteArray& value) {
        save(name);
        qputenv(name.constData(), value);
    }
    void unset(const QByteArray& name) {
        save(name);
        qunsetenv(name.constData());
    }

private:
    void save(const QByteArray& name) {
        saved_.append({name, qEnvironmentVariableIsSet(name.constData())
                                 ? std::optional<QByteArray>(qgetenv(name.constData()))
                                 : std::nullopt});
    }

    QList<QPair<QByteArray, std::optional<QByteArray>>> saved_;
};
