#pragma once

#include "utils/background_tasks.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

class UrlOpener;

// One of the bundled HTML documents (privacy policy, terms of use) as the document viewer shows
// it: read from the assets, the application's name and the configured support address filled in,
// and the viewer's few styles added (HtmlFilling). Reading starts once the item is complete and is finished on
// the next turn of the event loop, so the viewer's first frame shows its loader rather than
// waiting for the text layout. Links inside the document go to the system's handler.
class HtmlDocument : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // e.g. "assets/html/tos.html" (the route's argument)
    Q_PROPERTY(QString assetPath READ assetPath WRITE setAssetPath NOTIFY assetPathChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // The filled, styled document; empty until Ready.
    Q_PROPERTY(QString html READ html NOTIFY statusChanged)
    // The failure's text when Failed.
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)

public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    // For QML: links open with the URL opener of the engine the document is in.
    explicit HtmlDocument(QObject *parent = nullptr);
    // Links open with `urlOpener` (none: links are not followed).
    explicit HtmlDocument(UrlOpener *urlOpener, QObject *parent = nullptr);
    ~HtmlDocument() override;

    QString assetPath() const { return m_assetPath; }
    void setAssetPath(const QString &assetPath);
    Status status() const { return m_status; }
    QString html() const { return m_html; }
    QString errorText() const { return m_errorText; }

    // The text of the asset at `assetPath` (":/" + path), read once and then kept; throws
    // VelnError with a readable reason when it cannot be read.
    static QString readAsset(const QString &assetPath);
    // A click on a link: when followable and the system says it can open it, it is opened with
    // the system's default handler. Answers whether it was handed on; any failure is ignored.
    Q_INVOKABLE bool openLink(const QString &link);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void assetPathChanged();
    void statusChanged();

private:
    QString supportEmail() const;
    void startLoading();
    void load(quint64 generation);

    QString m_assetPath;
    Status m_status = Loading;
    QString m_html;
    QString m_errorText;
    bool m_complete = false;
    bool m_givenOpener = false;
    UrlOpener *m_urlOpener = nullptr;
    quint64 m_generation = 0;
    BackgroundTasks m_opening;
};

} // namespace veln
