#pragma once

#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

namespace veln {

// Receives the browser's redirect on http://127.0.0.1:<ephemeral port>/ (loopback redirect of an
// installed app). Answers the first request to "/" with a short page and reports its query once;
// other paths (a browser's favicon request) get 404 and are ignored.
class LoopbackRedirectReceiver : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackRedirectReceiver(QObject *parent = nullptr);
    ~LoopbackRedirectReceiver() override;

    // False when no loopback port could be opened.
    bool listen();
    QUrl redirectUri() const;
    const std::optional<QUrlQuery> &received() const { return m_received; }

Q_SIGNALS:
    void redirectReceived();

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    std::optional<QUrlQuery> m_received;
};

} // namespace veln
