#pragma once

#include "records/server_model.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

// What the screens show of a server: the home view's card and the server list's rows read the
// same fields. The EAP credential is not among them, so it never reaches QML.
struct ServerSummary
{
    Q_GADGET
    QML_VALUE_TYPE(serverSummary)
    Q_PROPERTY(bool isValid MEMBER isValid CONSTANT)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString flag MEMBER flag CONSTANT)
    Q_PROPERTY(QString country MEMBER country CONSTANT)
    Q_PROPERTY(bool status MEMBER status CONSTANT)
    Q_PROPERTY(QString ipAddress MEMBER ipAddress CONSTANT)

public:
    bool isValid = false;
    qint64 id = 0;
    QString name;
    QString flag;
    QString country;
    bool status = false;
    QString ipAddress;

    static ServerSummary of(const ServerModel &server)
    {
        return {true,
                server.id,
                server.name,
                server.flag,
                server.country,
                server.status,
                server.ipAddress.value_or(QString())};
    }

    bool operator==(const ServerSummary &) const = default;
};

} // namespace veln
