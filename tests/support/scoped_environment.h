#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

#include <optional>

// Environment variables changed for one test or one row, put back as they were when it ends,
// however it ends (a failed QCOMPARE returns early).
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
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
