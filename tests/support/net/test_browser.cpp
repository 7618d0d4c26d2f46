#include "support/net/test_browser.h"

#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrlQuery>

namespace veln::test {

TestBrowser::TestBrowser(QList<QSslCertificate> trusted, QObject *parent)
    : QObject(parent)
    , m_trusted(std::move(trusted))
{
}

bool TestBrowser::open(const QUrl &url)
{
    load(url, 5);
    return true;
}

void TestBrowser::load(const QUrl &target, int hopsLeft)
{
    QUrl url = target;
    if (m_tamperState && url.scheme() == QLatin1String("http")) {
        QUrlQuery query(url);
        const QString state = query.queryItemValue(QStringLiteral("state"));
        query.removeAllQueryItems(QStringLiteral("state"));
        query.addQueryItem(QStringLiteral("state"), state + QStringLiteral("forged"));
        url.setQuery(query);
    }
    m_visited << url;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (url.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(m_trusted);
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, hopsLeft] {
        reply->deleteLater();
        m_lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (m_lastStatus >= 300 && m_lastStatus < 400 && location.isValid() && hopsLeft > 0) {
            load(url.resolved(location), hopsLeft - 1);
            return;
        }
        Q_EMIT settled();
    });
}

} // namespace veln::test
