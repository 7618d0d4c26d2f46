#include "dev_backend.h"

#include "dev_certificate_authority.h"
#include "email_code_book.h"
#include "oauth_provider.h"
#include "server_catalogue.h"
#include "token_store.h"
#include "user_directory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>

#ifndef VELN_DEV_BACKEND_APP_VERSION
#define VELN_DEV_BACKEND_APP_VERSION "1.0.0"
#endif

namespace veln::dev {

Q_LOGGING_CATEGORY(lcDevBackend, "veln.dev-backend")

namespace {

// The sign-in code reaches the terminal the way an e-mail reaches its reader: not through Qt's
// logging, where a program that hosts the backend in-process (a test, the screenshot tool) would
// take it for a line of its own log and scrub it or report it as a leak.
void printMail(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

using Method = QHttpServerRequest::Method;

QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

QByteArray methodName(Method method)
{
    switch (method) {
    case Method::Get:
        return "GET";
    case Method::Post:
        return "POST";
    case Method::Put:
        return "PUT";
    case Method::Delete:
        return "DELETE";
    case Method::Head:
        return "HEAD";
    case Method::Options:
        return "OPTIONS";
    case Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

DevReply methodNotAllowed(Method allowed)
{
    DevReply reply = DevReply::failure(405, {QStringLiteral("Method not allowed")});
    reply.headers.append({"Allow", methodName(allowed)});
    return reply;
}

DevReply unauthorised(bool tokenPresented)
{
    DevReply reply = DevReply::failure(401, {QStringLiteral("Unauthorized")});
    // RFC 6750 §3: name the error only when a token was presented.
    reply.headers.append(
        {"WWW-Authenticate", tokenPresented ? QByteArrayLiteral("Bearer realm=\"veln-dev\", error=\"invalid_token\"")
                                            : QByteArrayLiteral("Bearer realm=\"veln-dev\"")});
    return reply;
}

DevReply malformedRequest()
{
    return DevReply::failure(400, {QStringLiteral("Malformed request body")});
}

std::optional<QJsonObject> jsonBody(const QHttpServerRequest &request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<qint64> decimal(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

QJsonObject merged(QJsonObject base, const QJsonObject &overrides)
{
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        const QJsonValue existing = base.value(it.key());
        if (existing.isObject() && it.value().isObject())
            base.insert(it.key(), merged(existing.toObject(), it.value().toObject()));
        else
            base.insert(it.key(), it.value());
    }
    return base;
}

QByteArray bearerToken(const QHttpServerRequest &request)
{
    const QByteArray authorization = headerValue(request, "Authorization").trimmed();
    if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer "))
        return QByteArray();
    return authorization.mid(7).trimmed();
}

} // namespace

DevBackend::DevBackend(QObject *parent)
    : QAbstractHttpServer(parent)
    , m_authority(std::make_unique<DevCertificateAuthority>())
    , m_catalogue(std::make_unique<ServerCatalogue>())
    , m_users(std::make_unique<UserDirectory>())
    , m_tokens(std::make_unique<TokenStore>())
    , m_codes(std::make_unique<EmailCodeBook>())
    , m_oauth(std::make_unique<OAuthProvider>())
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_latestVersion(QStringLiteral(VELN_DEV_BACKEND_APP_VERSION))
{
}

DevBackend::~DevBackend() = default;

bool DevBackend::start(const Options &options)
{
    m_options = options;
    if (options.dataDirectory.isEmpty()) {
        m_temporaryDirectory = std::make_unique<QTemporaryDir>();
        if (!m_temporaryDirectory->isValid()) {
            m_error = QStringLiteral("cannot create a temporary folder: %1").arg(m_temporaryDirectory->errorString());
            return false;
        }
        m_dataDirectory = m_temporaryDirectory->path();
    } else {
        m_dataDirectory = QDir(options.dataDirectory).absolutePath();
        if (!QDir().mkpath(m_dataDirectory)) {
            m_error = QStringLiteral("cannot create %1").arg(m_dataDirectory);
            return false;
        }
    }
    if (!m_authority->create(QDir(m_dataDirectory).filePath(QStringLiteral("tls")))) {
        m_error = m_authority->errorString();
        return false;
    }
    if (!m_catalogue->load(options.cataloguePath.isEmpty() ? ServerCatalogue::builtInPath() : options.cataloguePath)) {
        m_error = m_catalogue->errorString();
        return false;
    }
    loadState();
    setAccessTokenLifetime(options.accessTtl);
    setRefreshTokenLifetime(options.refreshTtl);
    m_oauth->setDenied(options.denyGoogle);

    sslSetup(m_authority->serverCertificate(), m_authority->serverKey());
    m_port = listen(QHostAddress::LocalHost, options.port);
    if (m_port == 0) {
        m_error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(options.port);
        return false;
    }
    m_oauth->setIssuer(origin().toString());
    return true;
}

QUrl DevBackend::origin() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port));
}

QString DevBackend::caCertificatePath() const
{
    return m_authority->caCertificatePath();
}

QJsonObject DevBackend::clientConfig() const
{
    const QString base = origin().toString();
    return QJsonObject{
        {QStringLiteral("backendUrl"), base},
        {QStringLiteral("ipInfoUrl"), base},
        {QStringLiteral("siteUrl"), base},
        {QStringLiteral("supportEmail"), QStringLiteral("support@example.com")},
        {QStringLiteral("keychainService"), QStringLiteral("com.quorvix.desktop.dev")},
        {QStringLiteral("extraCaCertificates"), QJsonArray{caCertificatePath()}},
        {QStringLiteral("versionSourceUrl"), base + QStringLiteral("/version.json")},
        // The demo catalogues name addresses that live in the responder's namespaces or nowhere:
        // the server list probes loopback only and never resolves a name.
        {QStringLiteral("serverPing"), QJsonObject{{QStringLiteral("targets"), QStringLiteral("loopback")}}},
        {QStringLiteral("google"),
         QJsonObject{{QStringLiteral("clientId"), OAuthProvider::clientId()},
                     {QStringLiteral("clientSecret"), OAuthProvider::clientSecret()},
                     {QStringLiteral("authorizationEndpoint"), base + QStringLiteral("/oauth/authorize")},
                     {QStringLiteral("tokenEndpoint"), base + QStringLiteral("/oauth/token")}}},
    };
}

bool DevBackend::writeClientConfig(const QString &path, const QJsonObject &overrides) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(merged(clientConfig(), overrides)).toJson(QJsonDocument::Indented));
    return file.commit();
}

void DevBackend::setAccessTokenLifetime(std::chrono::seconds ttl)
{
    m_options.accessTtl = ttl;
    m_tokens->setLifetimes(qint64(ttl.count()) * 1000, m_tokens->refreshLifetimeMs());
}

void DevBackend::setRefreshTokenLifetime(std::chrono::seconds ttl)
{
    m_options.refreshTtl = ttl;
    m_tokens->setLifetimes(m_tokens->accessLifetimeMs(), qint64(ttl.count()) * 1000);
}

void DevBackend::setFixedCode(const QString &code)
{
    m_options.fixedCode = code;
}

void DevBackend::setGoogleDenied(bool denied)
{
    m_oauth->setDenied(denied);
}

void DevBackend::setGoogleAccount(const QString &email, const QString &givenName, const QString &familyName)
{
    m_oauth->setAccount(GoogleAccount{UserDirectory::normaliseEmail(email), givenName, familyName});
}

void DevBackend::setIpInformation(const QJsonObject &reply)
{
    m_ipInformation = reply;
}

void DevBackend::setVersionInformation(const QString &latest, const QString &minimum)
{
    m_latestVersion = latest;
    m_minimumVersion = minimum;
}

std::optional<DevBackend::UpdateOffer> DevBackend::parseUpdateOffer(const QString &name)
{
    if (name == QLatin1String("none"))
        return UpdateOffer::None;
    if (name == QLatin1String("newer"))
        return UpdateOffer::Newer;
    if (name == QLatin1String("required"))
        return UpdateOffer::Required;
    return std::nullopt;
}

void DevBackend::setUpdateOffer(UpdateOffer offer)
{
    const QString installed = QStringLiteral(VELN_DEV_BACKEND_APP_VERSION);
    const QStringList parts = installed.section(QLatin1Char('-'), 0, 0).split(QLatin1Char('.'));
    const QString next = QStringLiteral("%1.%2.0").arg(parts.value(0).toInt()).arg(parts.value(1).toInt() + 1);
    switch (offer) {
    case UpdateOffer::None:
        setVersionInformation(installed);
        break;
    case UpdateOffer::Newer:
        setVersionInformation(next);
        break;
    case UpdateOffer::Required:
        setVersionInformation(next, next);
        break;
    }
}

void DevBackend::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void DevBackend::setFault(const QString &path, const DevFault &fault)
{
    m_faults.insert(path, fault);
}

void DevBackend::clearFault(const QString &path)
{
    m_faults.remove(path);
}

void DevBackend::clearFaults()
{
    m_faults.clear();
}

int DevBackend::requestCount(const QString &path) const
{
    return m_requestCounts.value(path);
}

QByteArray DevBackend::lastAuthorization(const QString &path) const
{
    return m_lastAuthorization.value(path);
}

void DevBackend::resetCounters()
{
    m_requestCounts.clear();
    m_lastAuthorization.clear();
    m_intents.clear();
}

QString DevBackend::issuedCode(const QString &email) const
{
    return m_codes->currentCode(UserDirectory::normaliseEmail(email));
}

std::optional<DevFault> DevBackend::takeFault(const QString &path)
{
    const auto it = m_faults.find(path);
    if (it == m_faults.end())
        return std::nullopt;
    const DevFault fault = *it;
    if (fault.times > 0 && --it->times == 0)
        m_faults.erase(it);
    if (fault.times == 0) {
        m_faults.erase(it);
        return std::nullopt;
    }
    return fault;
}

bool DevBackend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    ++m_requestCounts[path];
    const QByteArray authorization = headerValue(request, "Authorization");
    m_lastAuthorization.insert(path, authorization);
    if (!authorization.isEmpty())
        tellSecret(QString::fromLatin1(authorization));

    const std::optional<DevFault> fault = takeFault(path);
    DevReply reply;
    if (fault && fault->replacesEndpoint()) {
        reply = fault->status != 0
                    ? DevReply::failure(fault->status,
                                        {fault->message.isEmpty() ? QStringLiteral("Injected failure") : fault->message})
                    : DevReply::text(200, "application/json", QByteArray());
        if (fault->body == DevFault::Body::Malformed)
            reply.body = R"({"status": 1, "response": {"id": )";
        else if (fault->body == DevFault::Body::Empty)
            reply.body.clear();
        else if (fault->body == DevFault::Body::Html)
            reply = DevReply::text(reply.status, "text/html; charset=utf-8",
                                   "<html><head><title>" + QByteArray::number(reply.status) + " "
                                       + httpReasonPhrase(reply.status) + "</title></head><body><h1>"
                                       + httpReasonPhrase(reply.status) + "</h1></body></html>");
        else if (fault->body == DevFault::Body::WrongShape)
            reply.body = R"([{"status": 1, "response": {"id": 1}}])";
        // Cut short below: the reply must have a body worth cutting.
        if (fault->dropMidBody && fault->status == 0 && fault->body == DevFault::Body::Normal)
            reply = route(request);
    } else {
        reply = route(request);
    }
    logLine(QStringLiteral("%1 %2 -> %3%4")
                .arg(QString::fromLatin1(methodName(request.method())), path)
                .arg(fault && fault->dropConnection ? QStringLiteral("dropped")
                     : fault && fault->dropMidBody  ? QStringLiteral("cut short")
                                                    : QString::number(reply.status))
                .arg(fault ? QStringLiteral(" (injected)") : QString()));
    deliver(socket, reply, fault.value_or(DevFault()));
    return true;
}

void DevBackend::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    deliver(socket, DevReply::failure(404, {QStringLiteral("Not found")}), DevFault());
}

void DevBackend::deliver(QTcpSocket *socket, const DevReply &reply, const DevFault &fault)
{
    QPointer<QTcpSocket> target(socket);
    const bool drop = fault.dropConnection;
    const bool cut = fault.dropMidBody;
    QByteArray bytes = drop ? QByteArray() : reply.serialise();
    if (cut)
        bytes.chop(qMax<qsizetype>(1, reply.body.size() / 2));
    const auto send = [target, drop, cut, bytes] {
        if (!target)
            return;
        if (!drop)
            target->write(bytes);
        if (cut) {
            target->flush();
            target->disconnectFromHost();
        }
        if (drop)
            target->abort();
    };
    // A dropped connection is closed from the event loop, never inside the server's read handler.
    if (fault.delayMs > 0 || drop || cut)
        QTimer::singleShot(fault.delayMs, this, send);
    else
        send();
}

DevReply DevBackend::route(const QHttpServerRequest &request)
{
    const QString path = request.url().path();
    const Method method = request.method();
    const auto only = [&](Method allowed, auto &&handler) -> DevReply {
        return method == allowed ? handler() : methodNotAllowed(allowed);
    };

    if (path.startsWith(backendPrefix() + QLatin1Char('/')))
        return backendRoute(path.mid(backendPrefix().size()), request);
    if (path == QLatin1String("/json"))
        return only(Method::Get, [&] { return ipInformation(request); });
    if (path == QLatin1String("/version.json"))
        return only(Method::Get, [&] { return versionDocument(); });
    if (path == QLatin1String("/download")) {
        return only(Method::Get, [&] {
            return DevReply::text(200, "text/html; charset=utf-8",
                                  "<!doctype html><title>Veln VPN</title><h1>Veln VPN "
                                      + m_latestVersion.toHtmlEscaped().toUtf8()
                                      + "</h1><p>Development download page.</p>");
        });
    }
    if (path.startsWith(QLatin1String("/flags/")))
        return only(Method::Get, [&] { return flag(path.mid(7)); });
    if (path == QLatin1String("/oauth/authorize"))
        return only(Method::Get, [&] { return m_oauth->authorize(request.query(), now()); });
    if (path == QLatin1String("/oauth/token"))
        return only(Method::Post, [&] { return m_oauth->token(request.body(), now()); });
    return DevReply::text(404, "text/plain", "Not found");
}

DevReply DevBackend::backendRoute(const QString &endpoint, const QHttpServerRequest &request)
{
    const Method method = request.method();
    // Protected endpoints: the bearer token is checked before anything else is looked at.
    const auto authorised = [&](Method allowed, auto &&handler) -> DevReply {
        if (method != allowed)
            return methodNotAllowed(allowed);
        const std::optional<qint64> userId = authorisedUser(request);
        if (!userId)
            return unauthorised(!bearerToken(request).isEmpty());
        return handler(*userId);
    };
    const auto withBody = [&](auto &&handler) -> DevReply {
        if (method != Method::Post)
            return methodNotAllowed(Method::Post);
        const std::optional<QJsonObject> body = jsonBody(request);
        return body ? handler(*body) : malformedRequest();
    };

    if (endpoint == QLatin1String("/users/current"))
        return authorised(Method::Post, [&](qint64 userId) { return currentUser(userId); });
    if (endpoint == QLatin1String("/vpn-servers")) {
        return authorised(Method::Get, [&](qint64) {
            // The records are made and serialised once per origin (the body is cached); the
            // secret watch still hears every password the reply carries.
            if (m_secretObserver) {
                const QJsonArray servers = m_catalogue->servers(origin().toString());
                for (const QJsonValue &server : servers)
                    tellSecret(server.toObject().value(QStringLiteral("password")).toString());
            }
            return DevReply::text(200, "application/json", m_catalogue->replyBody(origin().toString()));
        });
    }
    if (endpoint == QLatin1String("/users/server/connected"))
        return authorised(Method::Post, [&](qint64 userId) { return reportConnection(userId, request); });
    if (endpoint == QLatin1String("/users/delete")) {
        return authorised(Method::Post, [&](qint64 userId) {
            m_tokens->revokeUser(userId);
            m_users->remove(userId);
            saveState();
            logLine(QStringLiteral("account %1 deleted").arg(userId));
            return DevReply::success();
        });
    }
    if (endpoint == QLatin1String("/users/logout")) {
        return authorised(Method::Post, [&](qint64) {
            m_tokens->revokeSessionOf(QString::fromLatin1(bearerToken(request)));
            saveState();
            return DevReply::success();
        });
    }
    if (endpoint == QLatin1String("/auth/login/google"))
        return withBody([&](const QJsonObject &body) { return googleLogin(body); });
    if (endpoint == QLatin1String("/auth/request-code"))
        return withBody([&](const QJsonObject &body) { return requestCode(body); });
    if (endpoint == QLatin1String("/auth/verify-code"))
        return withBody([&](const QJsonObject &body) { return verifyCode(body); });
    if (endpoint == QLatin1String("/auth/login/refresh"))
        return withBody([&](const QJsonObject &body) { return refresh(body); });
    return DevReply::failure(404, {QStringLiteral("Not found")});
}

std::optional<qint64> DevBackend::authorisedUser(const QHttpServerRequest &request) const
{
    const QByteArray token = bearerToken(request);
    if (token.isEmpty())
        return std::nullopt;
    const std::optional<qint64> userId = m_tokens->userForAccessToken(QString::fromLatin1(token), now());
    if (!userId || !m_users->find(*userId))
        return std::nullopt;
    return userId;
}

DevReply DevBackend::sessionReply(qint64 userId)
{
    const IssuedSession issued = m_tokens->issue(userId, now());
    tellSecret(issued.accessToken);
    tellSecret(issued.refreshToken);
    QJsonObject payload = issued.toJson();
    payload.insert(QStringLiteral("userDto"), m_users->find(userId)->toJson());
    saveState();
    return DevReply::success(payload);
}

DevReply DevBackend::currentUser(qint64 userId) const
{
    return DevReply::success(m_users->find(userId)->toJson());
}

DevReply DevBackend::reportConnection(qint64 userId, const QHttpServerRequest &request)
{
    const QUrlQuery query = request.query();
    const std::optional<qint64> connectedAt = decimal(query.queryItemValue(QStringLiteral("connectedAt")));
    const std::optional<qint64> serverId = decimal(query.queryItemValue(QStringLiteral("serverId")));
    if (!connectedAt || !serverId)
        return DevReply::failure(400, {QStringLiteral("connectedAt and serverId must be decimal integers")});
    if (!m_catalogue->contains(*serverId))
        return DevReply::failure(400, {QStringLiteral("Unknown server")});
    m_intents.append(ConnectionIntent{userId, *connectedAt, *serverId});
    logLine(QStringLiteral("user %1 connects to server %2 at %3").arg(userId).arg(*serverId).arg(*connectedAt));
    return DevReply::success();
}

DevReply DevBackend::requestCode(const QJsonObject &body)
{
    const QJsonValue email = body.value(QStringLiteral("email"));
    if (!email.isString())
        return malformedRequest();
    // A wrong address is the user's to fix: an HTTP success carrying a failure envelope, so the
    // client shows the message.
    if (!UserDirectory::isPlausibleEmail(email.toString()))
        return DevReply::failure(200, {QStringLiteral("Please enter a valid e-mail address.")});
    const QString address = UserDirectory::normaliseEmail(email.toString());
    const QString code = m_codes->issue(address, now(), m_options.fixedCode);
    // A development tool: its console stands in for the mail server, the one place a code is shown.
    tellSecret(code);
    printMail(QStringLiteral("veln-dev-backend: sign-in code for %1: %2").arg(address, code));
    return DevReply::success();
}

DevReply DevBackend::verifyCode(const QJsonObject &body)
{
    const QJsonValue code = body.value(QStringLiteral("code"));
    const QJsonValue email = body.value(QStringLiteral("email"));
    if (!code.isString() || !email.isString())
        return malformedRequest();
    const QString address = UserDirectory::normaliseEmail(email.toString());
    switch (m_codes->verify(address, code.toString(), now())) {
    case EmailCodeBook::Check::Accepted:
        return sessionReply(m_users->findOrRegister(address, QStringLiteral("APPLICATION")).id);
    case EmailCodeBook::Check::Wrong:
        return DevReply::failure(200, {QStringLiteral("The code is not correct.")});
    case EmailCodeBook::Check::TooManyAttempts:
        return DevReply::failure(200, {QStringLiteral("Too many wrong codes. Please request a new code.")});
    case EmailCodeBook::Check::Expired:
    case EmailCodeBook::Check::Missing:
        break;
    }
    return DevReply::failure(200, {QStringLiteral("The code has expired. Please request a new code.")});
}

DevReply DevBackend::googleLogin(const QJsonObject &body)
{
    const QJsonValue token = body.value(QStringLiteral("token"));
    if (!token.isString())
        return malformedRequest();
    const std::optional<GoogleAccount> account = m_oauth->verifyIdToken(token.toString(), now());
    if (!account)
        return DevReply::failure(401, {QStringLiteral("The Google sign-in could not be verified.")});
    const qint64 userId = m_users
                              ->findOrRegister(account->email, QStringLiteral("GOOGLE"),
                                               account->givenName.isEmpty() ? QString() : account->givenName,
                                               account->familyName.isEmpty() ? QString() : account->familyName)
                              .id;
    return sessionReply(userId);
}

DevReply DevBackend::refresh(const QJsonObject &body)
{
    const QJsonValue token = body.value(QStringLiteral("token"));
    if (!token.isString())
        return malformedRequest();
    const TokenStore::RefreshResult result = m_tokens->refresh(token.toString(), now());
    saveState();
    if (result.outcome == TokenStore::RefreshOutcome::Reused)
        logLine(QStringLiteral("a retired refresh token was presented again: its session is revoked"));
    if (result.outcome != TokenStore::RefreshOutcome::Rotated)
        return DevReply::failure(401, {QStringLiteral("The refresh token is invalid or has expired.")});
    tellSecret(result.session.accessToken);
    tellSecret(result.session.refreshToken);
    return DevReply::success(result.session.toJson());
}

DevReply DevBackend::ipInformation(const QHttpServerRequest &request) const
{
    if (!m_ipInformation.isEmpty())
        return DevReply::json(200, m_ipInformation);
    // The IP-information service's own key names.
    return DevReply::json(200,
                          QJsonObject{{QStringLiteral("YourFuckingIPAddress"), request.remoteAddress().toString()},
                                      {QStringLiteral("YourFuckingLocation"), QStringLiteral("Loopback, Development")},
                                      {QStringLiteral("YourFuckingHostname"), QStringLiteral("localhost")},
                                      {QStringLiteral("YourFuckingISP"), QStringLiteral("Veln development backend")},
                                      {QStringLiteral("YourFuckingTorExit"), false},
                                      {QStringLiteral("YourFuckingCity"), QStringLiteral("Loopback")},
                                      {QStringLiteral("YourFuckingCountry"), QStringLiteral("Development")},
                                      {QStringLiteral("YourFuckingCountryCode"), QStringLiteral("ZZ")}});
}

DevReply DevBackend::versionDocument() const
{
    return DevReply::json(200, QJsonObject{{QStringLiteral("latestVersion"), m_latestVersion},
                                           {QStringLiteral("pageUrl"), origin().toString() + QStringLiteral("/download")},
                                           {QStringLiteral("minimumVersion"), m_minimumVersion.isEmpty()
                                                                                  ? QJsonValue(QJsonValue::Null)
                                                                                  : QJsonValue(m_minimumVersion)}});
}

DevReply DevBackend::flag(const QString &fileName) const
{
    static const QRegularExpression safeName(QStringLiteral("^[a-z]{2}(-[a-z]{2,3})?\\.svg$"));
    if (!safeName.match(fileName).hasMatch())
        return DevReply::text(404, "text/plain", "Not found");
    QFile file(QStringLiteral(":/dev-backend/flags/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return DevReply::text(404, "text/plain", "Not found");
    return DevReply::text(200, "image/svg+xml", file.readAll());
}

void DevBackend::loadState()
{
    if (m_options.dataDirectory.isEmpty())
        return;
    QFile file(QDir(m_dataDirectory).filePath(QStringLiteral("state.json")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    *m_users = UserDirectory::fromJson(state.value(QStringLiteral("users")).toObject());
    *m_tokens = TokenStore::fromJson(state.value(QStringLiteral("tokens")).toObject());
}

void DevBackend::saveState() const
{
    // Only a folder the developer named is kept; a temporary backend forgets everything.
    if (m_options.dataDirectory.isEmpty())
        return;
    QSaveFile file(QDir(m_dataDirectory).filePath(QStringLiteral("state.json")));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("users"), m_users->toJson()},
                                         {QStringLiteral("tokens"), m_tokens->toJson()}})
                   .toJson(QJsonDocument::Indented));
    if (!file.commit())
        qCWarning(lcDevBackend).noquote() << "veln-dev-backend: cannot save" << file.fileName();
}

void DevBackend::setSecretObserver(SecretObserver observer)
{
    m_secretObserver = std::move(observer);
}

void DevBackend::tellSecret(const QString &secret) const
{
    if (m_secretObserver && !secret.isEmpty())
        m_secretObserver(secret);
}

void DevBackend::logLine(const QString &line) const
{
    if (m_options.logRequests)
        qCInfo(lcDevBackend).noquote() << QStringLiteral("veln-dev-backend: ") + line;
}

} // namespace veln::dev
