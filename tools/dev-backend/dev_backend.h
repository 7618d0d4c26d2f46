#pragma once

#include "dev_fault.h"
#include "dev_reply.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;

namespace veln::dev {

class DevCertificateAuthority;
class EmailCodeBook;
class OAuthProvider;
class ServerCatalogue;
class TokenStore;
class UserDirectory;

// The development backend: one HTTPS server on 127.0.0.1 that answers as
//  - the service's backend under "/backend" (envelope, bearer tokens, rotating refresh tokens),
//  - the IP-information service ("/json"),
//  - Google's OAuth endpoints for installed apps ("/oauth/authorize", "/oauth/token"),
//  - the update checker's version source ("/version.json") and the catalogue's flags ("/flags/<cc>.svg").
// It makes its own throwaway CA at start; clients trust that CA through configuration.
// Runs on the thread that created it; tests start it in-process.
class DevBackend : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    struct Options
    {
        quint16 port = 0;      // 0 = any free port
        QString dataDirectory; // users, sessions and TLS files; empty = a temporary folder
        QString cataloguePath; // empty = the bundled demo catalogue
        QString fixedCode;     // e-mail code to issue every time; empty = random digits
        std::chrono::seconds accessTtl{15 * 60};
        std::chrono::seconds refreshTtl{30 * 24 * 3600};
        bool denyGoogle = false;
        bool logRequests = false; // one line per request (method, path, status), never headers
    };

    struct ConnectionIntent
    {
        qint64 userId = 0;
        qint64 connectedAt = 0;
        qint64 serverId = 0;
    };

    explicit DevBackend(QObject *parent = nullptr);
    ~DevBackend() override;

    bool start(const Options &options);
    bool start() { return start(Options()); }
    QString errorString() const { return m_error; }

    QUrl origin() const; // https://127.0.0.1:<port>
    QString caCertificatePath() const;
    // Writes the client configuration (read by the application through VELN_CONFIG): every outside
    // address pointed at this server, the CA trusted, a development keychain service. `overrides`
    // are merged in last (e.g. "dataDirectory", or a "vpn" object).
    bool writeClientConfig(const QString &path, const QJsonObject &overrides = {}) const;
    QJsonObject clientConfig() const;

    void setAccessTokenLifetime(std::chrono::seconds ttl);
    void setRefreshTokenLifetime(std::chrono::seconds ttl);
    void setFixedCode(const QString &code);
    void setGoogleDenied(bool denied);
    void setGoogleAccount(const QString &email, const QString &givenName, const QString &familyName);
    void setIpInformation(const QJsonObject &reply);
    void setVersionInformation(const QString &latest, const QString &minimum = QString());
    // The three situations of the update prompt, relative to the version the client is built as:
    // "none" (latest = installed, the default), "newer" (the next minor version, no minimum) and
    // "required" (the next minor version, which is also the minimum: the prompt cannot be put off).
    enum class UpdateOffer { None, Newer, Required };
    static std::optional<UpdateOffer> parseUpdateOffer(const QString &name);
    void setUpdateOffer(UpdateOffer offer);
    void setClock(Clock clock);

    // Faults by request path as served, e.g. "/backend/users/current", "/json", "/oauth/token".
    void setFault(const QString &path, const DevFault &fault);
    void clearFault(const QString &path);
    void clearFaults();

    // What clients sent, for tests. Nothing of this is ever printed.
    int requestCount(const QString &path) const;
    QByteArray lastAuthorization(const QString &path) const;
    void resetCounters();
    QList<ConnectionIntent> connectionIntents() const { return m_intents; }
    QString issuedCode(const QString &email) const; // the live e-mail code, empty when none
    // Told every secret the backend hands out or is shown, as it happens: access and refresh
    // tokens, e-mail codes, server passwords of the catalogue and Authorization values received.
    // Tests use it to check that none of them reaches the client's log.
    using SecretObserver = std::function<void(const QString &secret)>;
    void setSecretObserver(SecretObserver observer);

    static QString backendPrefix() { return QStringLiteral("/backend"); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    DevReply route(const QHttpServerRequest &request);
    DevReply backendRoute(const QString &endpoint, const QHttpServerRequest &request);
    std::optional<qint64> authorisedUser(const QHttpServerRequest &request) const;
    DevReply sessionReply(qint64 userId);
    DevReply currentUser(qint64 userId) const;
    DevReply reportConnection(qint64 userId, const QHttpServerRequest &request);
    DevReply requestCode(const QJsonObject &body);
    DevReply verifyCode(const QJsonObject &body);
    DevReply googleLogin(const QJsonObject &body);
    DevReply refresh(const QJsonObject &body);
    DevReply ipInformation(const QHttpServerRequest &request) const;
    DevReply versionDocument() const;
    DevReply flag(const QString &fileName) const;
    void deliver(QTcpSocket *socket, const DevReply &reply, const DevFault &fault);
    std::optional<DevFault> takeFault(const QString &path);
    qint64 now() const { return m_clock(); }
    void loadState();
    void saveState() const;
    void logLine(const QString &line) const;
    void tellSecret(const QString &secret) const;

    Options m_options;
    QString m_error;
    quint16 m_port = 0;
    std::unique_ptr<QTemporaryDir> m_temporaryDirectory;
    QString m_dataDirectory;
    std::unique_ptr<DevCertificateAuthority> m_authority;
    std::unique_ptr<ServerCatalogue> m_catalogue;
    std::unique_ptr<UserDirectory> m_users;
    std::unique_ptr<TokenStore> m_tokens;
    std::unique_ptr<EmailCodeBook> m_codes;
    std::unique_ptr<OAuthProvider> m_oauth;
    Clock m_clock;
    QJsonObject m_ipInformation;
    QString m_latestVersion;
    QString m_minimumVersion;
    QHash<QString, DevFault> m_faults;
    QHash<QString, int> m_requestCounts;
    QHash<QString, QByteArray> m_lastAuthorization;
    QList<ConnectionIntent> m_intents;
    SecretObserver m_secretObserver;
};

// The backend's own console (the stand-in for its server log and for the mail it would send):
// its lines are not the client's.
Q_DECLARE_LOGGING_CATEGORY(lcDevBackend)

} // namespace veln::dev
