#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace veln::dev {

struct DevUser
{
    qint64 id = 0;
    QString email;     // normalised: trimmed, lower case
    QString firstName; // null string = absent
    QString lastName;
    QString photo;
    QString registeredBy; // "GOOGLE" or "APPLICATION"

    // The user record as the client reads it; absent names are JSON null.
    QJsonObject toJson() const;
    static DevUser fromJson(const QJsonObject &json);
};

// The accounts of the development backend, one per e-mail address.
class UserDirectory
{
public:
    static QString normaliseEmail(const QString &email);
    static bool isPlausibleEmail(const QString &email);

    // The account for `email`; a new one is registered with the given source and names.
    const DevUser &findOrRegister(const QString &email, const QString &registeredBy,
                                  const QString &firstName = QString(), const QString &lastName = QString());
    std::optional<DevUser> find(qint64 id) const;
    bool remove(qint64 id);
    int size() const { return int(m_users.size()); }

    QJsonObject toJson() const;
    static UserDirectory fromJson(const QJsonObject &json);

private:
    QList<DevUser> m_users;
    qint64 m_nextId = 1;
};

} // namespace veln::dev
