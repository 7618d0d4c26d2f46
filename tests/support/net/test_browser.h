#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

namespace veln::test {

// Plays the user's browser for a sign-in: loads the authorization page (trusting the test CA),
// follows its redirects by hand (https → the app's plain-http loopback), and remembers the
// status of the last page it was shown.
class TestBrowser : public QObject
{
    Q_OBJECT

public:
    explicit TestBrowser(QList<QSslCertificate> trusted, QObject *parent = nullptr);

    bool open(const QUrl &url);
    // Alters the `state` of the redirect to the app, as a forged redirect would.
    void setTamperState(bool tamper) { m_tamperState = tamper; }
    int lastStatus() const { return m_lastStatus; }
    QList<QUrl> visited() const { return m_visited; }

Q_SIGNALS:
    void settled();

private:
    void load(const QUrl &url, int hopsLeft);

    QNetworkAccessManager m_network;
    QList<QSslCertificate> m_trusted;
    QList<QUrl> m_visited;
    int m_lastStatus = 0;
    bool m_tamperState = false;
};

} // namespace veln::test
