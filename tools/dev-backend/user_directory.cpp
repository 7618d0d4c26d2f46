#include "user_directory.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace veln::dev {

namespace {

QJsonValue textOrNull(const QString &text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString nullableText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

} // namespace

QJsonObject DevUser::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("firstName"), textOrNull(firstName)},
                       {QStringLiteral("lastName"), textOrNull(lastName)},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("photo"), textOrNull(photo)},
                       {QStringLiteral("registeredBy"), registeredBy}};
}

DevUser DevUser::fromJson(const QJsonObject &json)
{
    DevUser user;
    user.id = json.value(QStringLiteral("id")).toInteger();
    user.email = json.value(QStringLiteral("email")).toString();
    user.firstName = nullableText(json.value(QStringLiteral("firstName")));
    user.lastName = nullableText(json.value(QStringLiteral("lastName")));
    user.photo = nullableText(json.value(QStringLiteral("photo")));
    user.registeredBy = json.value(QStringLiteral("registeredBy")).toString();
    return user;
}

QString UserDirectory::normaliseEmail(const QString &email)
{
    return email.trimmed().toLower();
}

bool UserDirectory::isPlausibleEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return email.size() <= 254 && pattern.match(normaliseEmail(email)).hasMatch();
}

const DevUser &UserDirectory::findOrRegister(const QString &email, const QString &registeredBy,
                                             const QString &firstName, const QString &lastName)
{
    const QString normalised = normaliseEmail(email);
    for (const DevUser &user : m_users) {
        if (user.email == normalised)
            return user;
    }
    DevUser user;
    user.id = m_nextId++;
    user.email = normalised;
    user.firstName = firstName;
    user.lastName = lastName;
    user.registeredBy = registeredBy;
    m_users.append(user);
    return m_users.constLast();
}

std::optional<DevUser> UserDirectory::find(qint64 id) const
{
    for (const DevUser &user : m_users) {
        if (user.id == id)
            return user;
    }
    return std::nullopt;
}

bool UserDirectory::remove(qint64 id)
{
    return m_users.removeIf([id](const DevUser &user) { return user.id == id; }) > 0;
}

QJsonObject UserDirectory::toJson() const
{
    QJsonArray users;
    for (const DevUser &user : m_users)
        users.append(user.toJson());
    return QJsonObject{{QStringLiteral("nextId"), m_nextId}, {QStringLiteral("users"), users}};
}

UserDirectory UserDirectory::fromJson(const QJsonObject &json)
{
    UserDirectory directory;
    for (const QJsonValue &value : json.value(QStringLiteral("users")).toArray())
        directory.m_users.append(DevUser::fromJson(value.toObject()));
    directory.m_nextId = qMax<qint64>(1, json.value(QStringLiteral("nextId")).toInteger());
    return directory;
}

} // namespace veln::dev
