#pragma once

#include "utils/background_tasks.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veln {

class UrlOpener;

// What screens open outside the application (the mail program behind "contact us"): handed to
// the platform's URL opener. Without one (interfaces built for tests or screenshots) a request
// is logged and dropped.
class ExternalLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ExternalLinks(UrlOpener *opener, QObject *parent = nullptr);
    ~ExternalLinks() override;

    // "mailto:" and the address, percent-encoded where the address needs it.
    static QUrl mailtoUrl(const QString &address);

    // Started, not awaited: the opener reports nothing the screens show.
    Q_INVOKABLE void open(const QUrl &url);
    Q_INVOKABLE void writeTo(const QString &address) { open(mailtoUrl(address)); }

    // The URLs handed to the opener, newest last (for tests).
    const QList<QUrl> &opened() const { return m_opened; }

    static ExternalLinks *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

private:
    QCoro::Task<void> openWithOpener(QUrl url);

    UrlOpener *m_opener;
    QList<QUrl> m_opened;
    BackgroundTasks m_background;
};

} // namespace veln
