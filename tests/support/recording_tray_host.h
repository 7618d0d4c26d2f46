#pragma once

#include <QCborValue>
#include <QList>
#include <QString>

#include <optional>

namespace veln {
class BinaryMessenger;
}

namespace veln::test {

// The host's end of "com.quorvix.desktop/tray" as a recorder: answers every call with success
// (or with the error set in failNext) and keeps what the client sent, in order.
class RecordingTrayHost
{
public:
    struct Call
    {
        QString method;
        QCborValue arguments;
    };

    explicit RecordingTrayHost(BinaryMessenger *messenger);

    QList<Call> calls;
    // Methods whose next call (each) is answered with an error "FAILED" / "tray failed".
    QStringList failNext;

    QStringList methods() const;
    // The text under `key` of every call to `method`.
    QStringList values(const QString &method, const QString &key) const;
};

} // namespace veln::test
