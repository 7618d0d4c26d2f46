#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veln {

// The deployment's addresses that screens show or open: the support address behind "contact
// us" and the documents, and the product site.
class AppLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(QUrl siteUrl READ siteUrl CONSTANT)

public:
    AppLinks(QString supportEmail, QUrl siteUrl, QObject *parent = nullptr)
        : QObject(parent)
        , m_supportEmail(std::move(supportEmail))
        , m_siteUrl(std::move(siteUrl))
    {
    }

    static AppLinks *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QString supportEmail() const { return m_supportEmail; }
    QUrl siteUrl() const { return m_siteUrl; }

private:
    QString m_supportEmail;
    QUrl m_siteUrl;
};

} // namespace veln
