// The development backend over real TLS on loopback: the client trusts only its throwaway CA.
#include "config/app_config.h"
#include "dev_backend.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using veln::dev::DevBackend;
using veln::dev::DevFault;

namespace {

struct Answer
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
    QByteArray wwwAuthenticate;
    QUrl location;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QJsonObject response() const { return json().value(QStringLiteral("response")).toObject(); }
    QStringList errors() const
    {
        QStringList list;
        for (const QJsonValue &value : json().value(QStringLiteral("errors")).toArray())
            list << value.toString();
        return list;
    }
};

struct Session
{
    QByteArray access;
    QByteArray refresh;
};

const QString kVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk-0123456789");

QString challengeFor(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

class TestDevBackend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signInWithCodeGivesEnvelopeAndRecords();
    void catalogueRecordsCarryTheWireKeys();
    void protectedEndpointsRefuseWithoutValidToken_data();
    void protectedEndpointsRefuseWithoutValidToken();
    void wrongExpiredAndSpentCodesAreRefusedInTheEnvelope();
    void randomCodesAreIssuedPerAddress();
    void refreshRotatesAndRefusesTheOldToken();
    void expiredTokensAreRefused();
    void googleSignInWithPkce();
    void tokenEndpointRefuses_data();
    void tokenEndpointRefuses();
    void authorizeRefuses_data();
    void authorizeRefuses();
    void googleDenialRedirectsWithAccessDenied();
    void forgedIdentityTokensAreRefused_data();
    void forgedIdentityTokensAreRefused();
    void faultsReplaceTheEndpoint_data();
    void faultsReplaceTheEndpoint();
    void faultsCanBeLimitedToSomeRequests();
    void connectionIntentNeedsDecimalQuery_data();
    void connectionIntentNeedsDecimalQuery();
    void logoutAndDeleteEndTheSession();
    void ipInformationVersionAndFlags();
    void clientConfigIsAcceptedByTheApplication();
    void countsRequestsAndKeepsLastAuthorization();
    void stateSurvivesARestartWithADataFolder();

private:
    void startBackend(const DevBackend::Options &options = DevBackend::Options());
    Answer send(const QByteArray &verb, const QString &path, const QByteArray &body = QByteArray(),
                const QByteArray &token = QByteArray());
    Answer post(const QString &path, const QJsonObject &body)
    {
        return send("POST", path, QJsonDocument(body).toJson());
    }
    Session signIn(const QString &email);
    Answer authorize(const QList<QPair<QString, QString>> &parameters);
    QString authorizationCode(const QString &redirect);
    Answer exchange(const QList<QPair<QString, QString>> &form);

    std::unique_ptr<DevBackend> m_backend;
    QNetworkAccessManager m_network;
    qint64 m_now = 0;
};

void TestDevBackend::init()
{
    m_now = QDateTime::currentMSecsSinceEpoch();
    DevBackend::Options options;
    options.fixedCode = QStringLiteral("424242");
    startBackend(options);
}

void TestDevBackend::cleanup()
{
    m_backend.reset();
    m_network.clearConnectionCache();
}

void TestDevBackend::startBackend(const DevBackend::Options &options)
{
    m_backend.reset();
    m_network.clearConnectionCache();
    m_backend = std::make_unique<DevBackend>();
    m_backend->setClock([this] { return m_now; });
    QVERIFY2(m_backend->start(options), qPrintable(m_backend->errorString()));
}

Answer TestDevBackend::send(const QByteArray &verb, const QString &path, const QByteArray &body, const QByteArray &token)
{
    QNetworkRequest request(m_backend->origin().resolved(QUrl(path)));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Trust exactly as the application does: the development CA added, verification left on.
    tls.setCaCertificates({});
    tls.addCaCertificates(m_backend->caCertificatePath());
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, path.startsWith(QLatin1String("/oauth/token"))
                                                              ? "application/x-www-form-urlencoded"
                                                              : "application/json");
    request.setRawHeader("Accept", "application/json");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply *reply = m_network.sendCustomRequest(request, verb, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(20000);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.body = reply->readAll();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    answer.wwwAuthenticate = reply->rawHeader("WWW-Authenticate");
    answer.location = reply->header(QNetworkRequest::LocationHeader).toUrl();
    reply->deleteLater();
    return answer;
}

Session TestDevBackend::signIn(const QString &email)
{
    const Answer requested = post(QStringLiteral("/backend/auth/request-code"), {{QStringLiteral("email"), email}});
    const QString code = m_backend->issuedCode(email);
    const Answer verified = post(QStringLiteral("/backend/auth/verify-code"),
                                 {{QStringLiteral("code"), code}, {QStringLiteral("email"), email}});
    if (requested.status != 200 || verified.json().value(QStringLiteral("status")) != QJsonValue(1))
        return {};
    const QJsonObject session = verified.response();
    return {session.value(QStringLiteral("access_token")).toString().toLatin1(),
            session.value(QStringLiteral("refresh_token")).toString().toLatin1()};
}

Answer TestDevBackend::authorize(const QList<QPair<QString, QString>> &parameters)
{
    QUrlQuery query;
    for (const auto &[key, value] : parameters)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return send("GET", QStringLiteral("/oauth/authorize?") + query.toString(QUrl::FullyEncoded));
}

QString TestDevBackend::authorizationCode(const QString &redirect)
{
    const Answer answer =
        authorize({{QStringLiteral("response_type"), QStringLiteral("code")},
                   {QStringLiteral("client_id"),
                    m_backend->clientConfig()[QStringLiteral("google")][QStringLiteral("clientId")].toString()},
                   {QStringLiteral("redirect_uri"), redirect},
                   {QStringLiteral("scope"), QStringLiteral("openid email profile")},
                   {QStringLiteral("state"), QStringLiteral("st&te=1 +x")},
                   {QStringLiteral("code_challenge"), challengeFor(kVerifier)},
                   {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
    return QUrlQuery(answer.location).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

Answer TestDevBackend::exchange(const QList<QPair<QString, QString>> &form)
{
    QByteArray body;
    for (const auto &[key, value] : form)
        body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    return send("POST", QStringLiteral("/oauth/token"), body);
}

void TestDevBackend::signInWithCodeGivesEnvelopeAndRecords()
{
    const Answer requested = post(QStringLiteral("/backend/auth/request-code"),
                                  {{QStringLiteral("email"), QStringLiteral("Ann@Example.com ")}});
    QCOMPARE(requested.status, 200);
    QVERIFY(requested.contentType.startsWith("application/json"));
    QCOMPARE(requested.json(), (QJsonObject{{QStringLiteral("status"), 1}}));

    const Answer verified = post(QStringLiteral("/backend/auth/verify-code"),
                                 {{QStringLiteral("code"), QStringLiteral("424242")},
                                  {QStringLiteral("email"), QStringLiteral("ann@example.com")}});
    QCOMPARE(verified.status, 200);
    QCOMPARE(verified.json().value(QStringLiteral("status")), QJsonValue(1));
    const QJsonObject payload = verified.response();
    QCOMPARE(QStringList(payload.keys()), (QStringList{QStringLiteral("access_token"), QStringLiteral("expiresAt"),
                                                       QStringLiteral("refreshExpiresAt"),
                                                       QStringLiteral("refresh_token"), QStringLiteral("userDto")}));
    QCOMPARE(payload.value(QStringLiteral("expiresAt")).toInteger(), m_now + 15 * 60 * 1000);
    QCOMPARE(payload.value(QStringLiteral("refreshExpiresAt")).toInteger(), m_now + 30LL * 24 * 3600 * 1000);
    const QJsonObject user = payload.value(QStringLiteral("userDto")).toObject();
    QCOMPARE(user, (QJsonObject{{QStringLiteral("id"), 1},
                                {QStringLiteral("firstName"), QJsonValue::Null},
                                {QStringLiteral("lastName"), QJsonValue::Null},
                                {QStringLiteral("email"), QStringLiteral("ann@example.com")},
                                {QStringLiteral("photo"), QJsonValue::Null},
                                {QStringLiteral("registeredBy"), QStringLiteral("APPLICATION")}}));

    const Answer current = send("POST", QStringLiteral("/backend/users/current"), QByteArray(),
                                payload.value(QStringLiteral("access_token")).toString().toLatin1());
    QCOMPARE(current.status, 200);
    QCOMPARE(current.json(), (QJsonObject{{QStringLiteral("status"), 1}, {QStringLiteral("response"), user}}));
}

void TestDevBackend::catalogueRecordsCarryTheWireKeys()
{
    const Session session = signIn(QStringLiteral("cat@example.com"));
    const Answer servers = send("GET", QStringLiteral("/backend/vpn-servers"), QByteArray(), session.access);
    QCOMPARE(servers.status, 200);
    const QJsonArray list = servers.json().value(QStringLiteral("response")).toArray();
    QCOMPARE(list.size(), 8);
    for (const QJsonValue &value : list) {
        const QJsonObject server = value.toObject();
        QCOMPARE(QStringList(server.keys()),
                 (QStringList{QStringLiteral("country"), QStringLiteral("flag"), QStringLiteral("id"),
                              QStringLiteral("ipAddress"), QStringLiteral("name"), QStringLiteral("password"),
                              QStringLiteral("server_address"), QStringLiteral("status"), QStringLiteral("username")}));
        QVERIFY(server.value(QStringLiteral("flag"))
                    .toString()
                    .startsWith(m_backend->origin().toString() + QStringLiteral("/flags/")));
        QVERIFY(QCborValue::fromJsonValue(server.value(QStringLiteral("status"))).isInteger());
    }
}

void TestDevBackend::protectedEndpointsRefuseWithoutValidToken_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token"); // "none", "unknown" or "expired"

    const QList<QPair<QByteArray, QString>> endpoints{
        {"POST", QStringLiteral("/backend/users/current")},
        {"GET", QStringLiteral("/backend/vpn-servers")},
        {"POST", QStringLiteral("/backend/users/server/connected?connectedAt=1000&serverId=1")},
        {"POST", QStringLiteral("/backend/users/delete")},
        {"POST", QStringLiteral("/backend/users/logout")}};
    for (const auto &[verb, path] : endpoints) {
        for (const char *token : {"none", "unknown", "expired"})
            QTest::addRow("%s %s", token, qPrintable(path)) << verb << path << QString::fromLatin1(token);
    }
}

void TestDevBackend::protectedEndpointsRefuseWithoutValidToken()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QString, token);

    QByteArray presented;
    if (token == QLatin1String("unknown"))
        presented = "at_not-a-token-of-this-server";
    if (token == QLatin1String("expired")) {
        presented = signIn(QStringLiteral("exp@example.com")).access;
        m_now += 15 * 60 * 1000; // exactly at expiry: already expired
    }
    const Answer answer = send(verb, path, QByteArray(), presented);
    QCOMPARE(answer.status, 401);
    QCOMPARE(answer.json().value(QStringLiteral("status")), QJsonValue(0));
    QVERIFY(answer.wwwAuthenticate.startsWith("Bearer"));
    QCOMPARE(answer.wwwAuthenticate.contains("invalid_token"), token != QLatin1String("none"));
    QVERIFY(m_backend->connectionIntents().isEmpty());
}

void TestDevBackend::wrongExpiredAndSpentCodesAreRefusedInTheEnvelope()
{
    const auto verify = [this](const QString &code) {
        return post(QStringLiteral("/backend/auth/verify-code"),
                    {{QStringLiteral("code"), code}, {QStringLiteral("email"), QStringLiteral("bo@example.com")}});
    };
    const Answer badAddress = post(QStringLiteral("/backend/auth/request-code"),
                                   {{QStringLiteral("email"), QStringLiteral("not an address")}});
    QCOMPARE(badAddress.status, 200);
    QCOMPARE(badAddress.json().value(QStringLiteral("status")), QJsonValue(0));
    QCOMPARE(badAddress.errors(), QStringList{QStringLiteral("Please enter a valid e-mail address.")});

    QCOMPARE(verify(QStringLiteral("424242")).errors(),
             QStringList{QStringLiteral("The code has expired. Please request a new code.")});
    post(QStringLiteral("/backend/auth/request-code"), {{QStringLiteral("email"), QStringLiteral("bo@example.com")}});
    const Answer wrong = verify(QStringLiteral("000000"));
    QCOMPARE(wrong.status, 200);
    QCOMPARE(wrong.json().value(QStringLiteral("status")), QJsonValue(0));
    QCOMPARE(wrong.errors(), QStringList{QStringLiteral("The code is not correct.")});
    QCOMPARE(verify(QStringLiteral("424242")).json().value(QStringLiteral("status")), QJsonValue(1));
    QCOMPARE(verify(QStringLiteral("424242")).json().value(QStringLiteral("status")), QJsonValue(0)); // spent

    post(QStringLiteral("/backend/auth/request-code"), {{QStringLiteral("email"), QStringLiteral("bo@example.com")}});
    m_now += 10 * 60 * 1000;
    QCOMPARE(verify(QStringLiteral("424242")).errors(),
             QStringList{QStringLiteral("The code has expired. Please request a new code.")});

    post(QStringLiteral("/backend/auth/request-code"), {{QStringLiteral("email"), QStringLiteral("bo@example.com")}});
    for (int i = 0; i < 4; ++i)
        QCOMPARE(verify(QStringLiteral("111111")).errors(), QStringList{QStringLiteral("The code is not correct.")});
    QCOMPARE(verify(QStringLiteral("111111")).errors(),
             QStringList{QStringLiteral("Too many wrong codes. Please request a new code.")});
    QCOMPARE(verify(QStringLiteral("424242")).json().value(QStringLiteral("status")), QJsonValue(0));

    QCOMPARE(post(QStringLiteral("/backend/auth/verify-code"), {{QStringLiteral("code"), 424242}}).status, 400);
    QCOMPARE(send("POST", QStringLiteral("/backend/auth/request-code"), "{not json").status, 400);
    QCOMPARE(send("GET", QStringLiteral("/backend/auth/request-code")).status, 405);
}

void TestDevBackend::randomCodesAreIssuedPerAddress()
{
    m_backend->setFixedCode(QString());
    post(QStringLiteral("/backend/auth/request-code"), {{QStringLiteral("email"), QStringLiteral("r1@example.com")}});
    post(QStringLiteral("/backend/auth/request-code"), {{QStringLiteral("email"), QStringLiteral("r2@example.com")}});
    const QString code = m_backend->issuedCode(QStringLiteral("r1@example.com"));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(code).hasMatch());
    const Answer other =
        post(QStringLiteral("/backend/auth/verify-code"),
             {{QStringLiteral("code"), code}, {QStringLiteral("email"), QStringLiteral("r2@example.com")}});
    if (code != m_backend->issuedCode(QStringLiteral("r2@example.com")))
        QCOMPARE(other.json().value(QStringLiteral("status")), QJsonValue(0));
    const Answer own =
        post(QStringLiteral("/backend/auth/verify-code"),
             {{QStringLiteral("code"), code}, {QStringLiteral("email"), QStringLiteral("r1@example.com")}});
    QCOMPARE(own.json().value(QStringLiteral("status")), QJsonValue(1));
}

void TestDevBackend::refreshRotatesAndRefusesTheOldToken()
{
    const Session first = signIn(QStringLiteral("rot@example.com"));
    QVERIFY(!first.refresh.isEmpty());
    m_now += 1000;
    const Answer rotated = post(QStringLiteral("/backend/auth/login/refresh"),
                                {{QStringLiteral("token"), QString::fromLatin1(first.refresh)}});
    QCOMPARE(rotated.status, 200);
    const QJsonObject session = rotated.response();
    QCOMPARE(QStringList(session.keys()),
             (QStringList{QStringLiteral("access_token"), QStringLiteral("expiresAt"),
                          QStringLiteral("refreshExpiresAt"), QStringLiteral("refresh_token")}));
    const QByteArray secondRefresh = session.value(QStringLiteral("refresh_token")).toString().toLatin1();
    const QByteArray secondAccess = session.value(QStringLiteral("access_token")).toString().toLatin1();
    QVERIFY(secondRefresh != first.refresh);
    QCOMPARE(session.value(QStringLiteral("expiresAt")).toInteger(), m_now + 15 * 60 * 1000);
    QCOMPARE(send("POST", QStringLiteral("/backend/users/current"), QByteArray(), secondAccess).status, 200);

    // The retired token is refused, and its replay revokes the whole session.
    const Answer replayed = post(QStringLiteral("/backend/auth/login/refresh"),
                                 {{QStringLiteral("token"), QString::fromLatin1(first.refresh)}});
    QCOMPARE(replayed.status, 401);
    QCOMPARE(replayed.json().value(QStringLiteral("status")), QJsonValue(0));
    QCOMPARE(post(QStringLiteral("/backend/auth/login/refresh"),
                  {{QStringLiteral("token"), QString::fromLatin1(secondRefresh)}})
                 .status,
             401);
    QCOMPARE(send("POST", QStringLiteral("/backend/users/current"), QByteArray(), secondAccess).status, 401);
    QCOMPARE(
        post(QStringLiteral("/backend/auth/login/refresh"), {{QStringLiteral("token"), QStringLiteral("rt_unknown")}}).status,
        401);
    QCOMPARE(post(QStringLiteral("/backend/auth/login/refresh"), {{QStringLiteral("refresh"), QStringLiteral("x")}}).status,
             400);
}

void TestDevBackend::expiredTokensAreRefused()
{
    m_backend->setAccessTokenLifetime(std::chrono::seconds(60));
    m_backend->setRefreshTokenLifetime(std::chrono::seconds(600));
    const Session session = signIn(QStringLiteral("ttl@example.com"));
    m_now += 59 * 1000;
    QCOMPARE(send("POST", QStringLiteral("/backend/users/current"), QByteArray(), session.access).status, 200);
    m_now += 1000;
    QCOMPARE(send("POST", QStringLiteral("/backend/users/current"), QByteArray(), session.access).status, 401);
    const Answer renewed = post(QStringLiteral("/backend/auth/login/refresh"),
                                {{QStringLiteral("token"), QString::fromLatin1(session.refresh)}});
    QCOMPARE(renewed.status, 200);
    QCOMPARE(send("POST", QStringLiteral("/backend/users/current"), QByteArray(),
                  renewed.response().value(QStringLiteral("access_token")).toString().toLatin1())
                 .status,
             200);

    m_now += 600 * 1000;
    const Answer late =
        post(QStringLiteral("/backend/auth/login/refresh"),
             {{QStringLiteral("token"), renewed.response().value(QStringLiteral("refresh_token")).toString()}});
    QCOMPARE(late.status, 401);
}

void TestDevBackend::googleSignInWithPkce()
{
    const QString redirect = QStringLiteral("http://127.0.0.1:53117/cb");
    const Answer authorized =
        authorize({{QStringLiteral("response_type"), QStringLiteral("code")},
                   {QStringLiteral("client_id"),
                    m_backend->clientConfig()[QStringLiteral("google")][QStringLiteral("clientId")].toString()},
                   {QStringLiteral("redirect_uri"), redirect},
                   {QStringLiteral("state"), QStringLiteral("st&te=1 +x")},
                   {QStringLiteral("code_challenge"), challengeFor(kVerifier)},
                   {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
    QCOMPARE(authorized.status, 302);
    QCOMPARE(authorized.location.adjusted(QUrl::RemoveQuery), QUrl(redirect));
    const QUrlQuery query(authorized.location);
    QCOMPARE(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("st&te=1 +x"));
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    QVERIFY(!code.isEmpty());

    const Answer token =
        exchange({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                  {QStringLiteral("code"), code},
                  {QStringLiteral("redirect_uri"), redirect},
                  {QStringLiteral("client_id"),
                   m_backend->clientConfig()[QStringLiteral("google")][QStringLiteral("clientId")].toString()},
                  {QStringLiteral("client_secret"),
                   m_backend->clientConfig()[QStringLiteral("google")][QStringLiteral("clientSecret")].toString()},
                  {QStringLiteral("code_verifier"), kVerifier}});
    QCOMPARE(token.status, 200);
    const QJsonObject tokens = token.json();
    QCOMPARE(tokens.value(QStringLiteral("token_type")).toString(), QStringLiteral("Bearer"));
    QVERIFY(tokens.value(QStringLiteral("expires_in")).toInt() > 0);
    QVERIFY(!tokens.value(QStringLiteral("access_token")).toString().isEmpty());
    const QString idToken = tokens.value(QStringLiteral("id_token")).toString();
    QCOMPARE(idToken.count(QLatin1Char('.')), 2);

    const Answer login = post(QStringLiteral("/backend/auth/login/google"), {{QStringLiteral("token"), idToken}});
    QCOMPARE(login.status, 200);
    const QJsonObject user = login.response().value(QStringLiteral("userDto")).toObject();
    QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("demo.google@example.com"));
    QCOMPARE(user.value(QStringLiteral("firstName")).toString(), QStringLiteral("Demo"));
    QCOMPARE(user.value(QStringLiteral("registeredBy")).toString(), QStringLiteral("GOOGLE"));
    QVERIFY(!login.response().value(QStringLiteral("access_token")).toString().isEmpty());
}

void TestDevBackend::tokenEndpointRefuses_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong verifier") << "verifier" << 400 << "invalid_grant";
    QTest::newRow("no verifier") << "no-verifier" << 400 << "invalid_grant";
    QTest::newRow("code used twice") << "reuse" << 400 << "invalid_grant";
    QTest::newRow("code expired") << "expire" << 400 << "invalid_grant";
    QTest::newRow("other redirect") << "redirect" << 400 << "invalid_grant";
    QTest::newRow("other client") << "client" << 401 << "invalid_client";
    QTest::newRow("wrong secret") << "secret" << 401 << "invalid_client";
    QTest::newRow("other grant") << "grant" << 400 << "unsupported_grant_type";
}

void TestDevBackend::tokenEndpointRefuses()
{
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QString, error);
    const QString redirect = QStringLiteral("http://127.0.0.1:40000/");
    const QString code = authorizationCode(redirect);
    QVERIFY(!code.isEmpty());
    const QString clientId = m_backend->clientConfig()[QStringLiteral("google")][QStringLiteral("clientId")].toString();
    QList<QPair<QString, QString>> form{
        {QStringLiteral("grant_type"),
         change == QLatin1String("grant") ? QStringLiteral("password") : QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"),
         change == QLatin1String("redirect") ? QStringLiteral("http://127.0.0.1:40001/") : redirect},
        {QStringLiteral("client_id"), change == QLatin1String("client") ? QStringLiteral("someone-else") : clientId}};
    if (change == QLatin1String("secret"))
        form.append({QStringLiteral("client_secret"), QStringLiteral("guess")});
    if (change != QLatin1String("no-verifier"))
        form.append({QStringLiteral("code_verifier"),
                     change == QLatin1String("verifier") ? QString(kVerifier).replace(0, 1, u'X') : kVerifier});
    if (change == QLatin1String("reuse"))
        QCOMPARE(exchange(form).status, 200);
    if (change == QLatin1String("expire"))
        m_now += 2 * 60 * 1000;

    const Answer answer = exchange(form);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.json().value(QStringLiteral("error")).toString(), error);
    QVERIFY(!answer.json().contains(QStringLiteral("id_token")));
}

void TestDevBackend::authorizeRefuses_data()
{
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("redirected");
    QTest::addColumn<QString>("error");
    const QString ok = QStringLiteral("http://127.0.0.1:41000/cb");
    QTest::newRow("unknown client") << "someone-else" << ok << "S256" << false << "";
    QTest::newRow("remote redirect") << ""
                                     << "http://example.com:41000/cb"
                                     << "S256" << false << "";
    QTest::newRow("https redirect") << ""
                                    << "https://127.0.0.1:41000/cb"
                                    << "S256" << false << "";
    QTest::newRow("no port") << ""
                             << "http://127.0.0.1/cb"
                             << "S256" << false << "";
    QTest::newRow("localhost name") << ""
                                    << "http://localhost:41000/cb"
                                    << "S256" << false << "";
    QTest::newRow("plain challenge") << "" << ok << "plain" << true << "invalid_request";
    QTest::newRow("no challenge") << "" << ok << "" << true << "invalid_request";
}

void TestDevBackend::authorizeRefuses()
{
    QFETCH(QString, clientId);
    QFETCH(QString, redirect);
    QFETCH(QString, method);
    QFETCH(bool, redirected);
    QFETCH(QString, error);
    QList<QPair<QString, QString>> parameters{
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"),
         clientId.isEmpty() ? m_backend->clientConfig()[QStringLiteral("google")][QStringLiteral("clientId")].toString()
                            : clientId},
        {QStringLiteral("redirect_uri"), redirect},
        {QStringLiteral("state"), QStringLiteral("s1")}};
    if (!method.isEmpty()) {
        parameters.append(
            {QStringLiteral("code_challenge"), method == QLatin1String("plain") ? kVerifier : challengeFor(kVerifier)});
        parameters.append({QStringLiteral("code_challenge_method"), method});
    }
    const Answer answer = authorize(parameters);
    QCOMPARE(answer.status, redirected ? 302 : 400);
    QCOMPARE(answer.location.isEmpty(), !redirected);
    if (redirected) {
        const QUrlQuery query(answer.location);
        QCOMPARE(query.queryItemValue(QStringLiteral("error")), error);
        QCOMPARE(query.queryItemValue(QStringLiteral("state")), QStringLiteral("s1"));
        QVERIFY(!query.hasQueryItem(QStringLiteral("code")));
    }
}

void TestDevBackend::googleDenialRedirectsWithAccessDenied()
{
    m_backend->setGoogleDenied(true);
    const Answer answer =
        authorize({{QStringLiteral("response_type"), QStringLiteral("code")},
                   {QStringLiteral("client_id"),
                    m_backend->clientConfig()[QStringLiteral("google")][QStringLiteral("clientId")].toString()},
                   {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:41000/")},
                   {QStringLiteral("state"), QStringLiteral("abc")},
                   {QStringLiteral("code_challenge"), challengeFor(kVerifier)},
                   {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
    QCOMPARE(answer.status, 302);
    const QUrlQuery query(answer.location);
    QCOMPARE(query.queryItemValue(QStringLiteral("error")), QStringLiteral("access_denied"));
    QCOMPARE(query.queryItemValue(QStringLiteral("state")), QStringLiteral("abc"));
    QVERIFY(!query.hasQueryItem(QStringLiteral("code")));
}

void TestDevBackend::forgedIdentityTokensAreRefused_data()
{
    QTest::addColumn<QString>("forgery");
    QTest::newRow("changed claims") << "claims";
    QTest::newRow("alg none") << "none";
    QTest::newRow("expired") << "expired";
    QTest::newRow("not a token") << "garbage";
}

void TestDevBackend::forgedIdentityTokensAreRefused()
{
    QFETCH(QString, forgery);
    const QString redirect = QStringLiteral("http://127.0.0.1:42000/");
    const Answer token =
        exchange({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                  {QStringLiteral("code"), authorizationCode(redirect)},
                  {QStringLiteral("redirect_uri"), redirect},
                  {QStringLiteral("client_id"),
                   m_backend->clientConfig()[QStringLiteral("google")][QStringLiteral("clientId")].toString()},
                  {QStringLiteral("code_verifier"), kVerifier}});
    QStringList parts = token.json().value(QStringLiteral("id_token")).toString().split(QLatin1Char('.'));
    QCOMPARE(parts.size(), 3);
    const auto encode = [](const QJsonObject &object) {
        return QString::fromLatin1(QJsonDocument(object)
                                       .toJson(QJsonDocument::Compact)
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).object();
    QString forged;
    if (forgery == QLatin1String("claims")) {
        claims.insert(QStringLiteral("email"), QStringLiteral("victim@example.com"));
        forged = parts[0] + QLatin1Char('.') + encode(claims) + QLatin1Char('.') + parts[2];
    } else if (forgery == QLatin1String("none")) {
        forged =
            encode({{QStringLiteral("alg"), QStringLiteral("none")}}) + QLatin1Char('.') + parts[1] + QLatin1Char('.');
    } else if (forgery == QLatin1String("expired")) {
        forged = parts.join(QLatin1Char('.'));
        m_now += 60 * 60 * 1000;
    } else {
        forged = QStringLiteral("a.b.c");
    }
    const Answer login = post(QStringLiteral("/backend/auth/login/google"), {{QStringLiteral("token"), forged}});
    QCOMPARE(login.status, 401);
    QCOMPARE(login.json().value(QStringLiteral("status")), QJsonValue(0));
}

void TestDevBackend::faultsReplaceTheEndpoint_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<bool>("endpointRan");
    QTest::newRow("status 503") << 503 << int(DevFault::Body::Normal) << false << 0 << 503 << false;
    QTest::newRow("status 403") << 403 << int(DevFault::Body::Normal) << false << 0 << 403 << false;
    QTest::newRow("malformed") << 0 << int(DevFault::Body::Malformed) << false << 0 << 200 << false;
    QTest::newRow("empty") << 0 << int(DevFault::Body::Empty) << false << 0 << 200 << false;
    QTest::newRow("dropped") << 0 << int(DevFault::Body::Normal) << true << 0 << 0 << false;
    QTest::newRow("dropped later") << 0 << int(DevFault::Body::Normal) << true << 50 << 0 << false;
    QTest::newRow("delayed") << 0 << int(DevFault::Body::Normal) << false << 50 << 200 << true;
}

void TestDevBackend::faultsReplaceTheEndpoint()
{
    QFETCH(int, status);
    QFETCH(int, body);
    QFETCH(bool, drop);
    QFETCH(int, delayMs);
    QFETCH(int, expectedStatus);
    QFETCH(bool, endpointRan);
    const QString path = QStringLiteral("/backend/auth/request-code");
    DevFault fault;
    fault.status = status;
    fault.body = DevFault::Body(body);
    fault.dropConnection = drop;
    fault.delayMs = delayMs;
    m_backend->setFault(path, fault);

    const Answer answer = post(path, {{QStringLiteral("email"), QStringLiteral("fault@example.com")}});
    QCOMPARE(answer.status, expectedStatus);
    QCOMPARE(m_backend->issuedCode(QStringLiteral("fault@example.com")).isEmpty(), !endpointRan);
    // Qt's network access resends a request whose connection closed before any byte of reply
    // (Qt 6.4: three more times, POST included), so a drop reaches the server more than once.
    if (drop)
        QVERIFY(m_backend->requestCount(path) > 1);
    else
        QCOMPARE(m_backend->requestCount(path), 1);
    if (drop) {
        QCOMPARE(answer.error, QNetworkReply::RemoteHostClosedError);
    } else if (DevFault::Body(body) == DevFault::Body::Malformed) {
        QJsonParseError error;
        QJsonDocument::fromJson(answer.body, &error);
        QVERIFY(error.error != QJsonParseError::NoError);
        QVERIFY(answer.contentType.startsWith("application/json"));
    } else if (DevFault::Body(body) == DevFault::Body::Empty) {
        QVERIFY(answer.body.isEmpty());
    } else {
        QCOMPARE(answer.json().value(QStringLiteral("status")), QJsonValue(endpointRan ? 1 : 0));
    }

    m_backend->clearFault(path);
    QCOMPARE(post(path, {{QStringLiteral("email"), QStringLiteral("fault@example.com")}}).status, 200);
    QVERIFY(!m_backend->issuedCode(QStringLiteral("fault@example.com")).isEmpty());
}

void TestDevBackend::faultsCanBeLimitedToSomeRequests()
{
    const QString path = QStringLiteral("/json");
    DevFault fault;
    fault.status = 502;
    fault.times = 2;
    m_backend->setFault(path, fault);
    QCOMPARE(send("GET", path).status, 502);
    QCOMPARE(send("GET", path).status, 502);
    QCOMPARE(send("GET", path).status, 200);
    QCOMPARE(m_backend->requestCount(path), 3);
}

void TestDevBackend::connectionIntentNeedsDecimalQuery_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::newRow("good") << "connectedAt=1000&serverId=3" << 200;
    QTest::newRow("no serverId") << "connectedAt=1000" << 400;
    QTest::newRow("no connectedAt") << "serverId=3" << 400;
    QTest::newRow("not decimal") << "connectedAt=1e3&serverId=3" << 400;
    QTest::newRow("negative") << "connectedAt=-5&serverId=3" << 400;
    QTest::newRow("unknown server") << "connectedAt=1000&serverId=99" << 400;
}

void TestDevBackend::connectionIntentNeedsDecimalQuery()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    const Session session = signIn(QStringLiteral("intent@example.com"));
    const Answer answer =
        send("POST", QStringLiteral("/backend/users/server/connected?") + query, QByteArray(), session.access);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.json().value(QStringLiteral("status")), QJsonValue(status == 200 ? 1 : 0));
    QCOMPARE(m_backend->connectionIntents().size(), status == 200 ? 1 : 0);
    if (status == 200) {
        QCOMPARE(m_backend->connectionIntents().constFirst().connectedAt, 1000);
        QCOMPARE(m_backend->connectionIntents().constFirst().serverId, 3);
    }
}

void TestDevBackend::logoutAndDeleteEndTheSession()
{
    const Session kept = signIn(QStringLiteral("two@example.com"));
    const Session ended = signIn(QStringLiteral("two@example.com"));
    QCOMPARE(send("POST", QStringLiteral("/backend/users/logout"), QByteArray(), ended.access).json(),
             (QJsonObject{{QStringLiteral("status"), 1}}));
    QCOMPARE(send("POST", QStringLiteral("/backend/users/current"), QByteArray(), ended.access).status, 401);
    QCOMPARE(post(QStringLiteral("/backend/auth/login/refresh"),
                  {{QStringLiteral("token"), QString::fromLatin1(ended.refresh)}})
                 .status,
             401);
    QCOMPARE(send("POST", QStringLiteral("/backend/users/current"), QByteArray(), kept.access).status, 200);

    const qint64 oldId = send("POST", QStringLiteral("/backend/users/current"), QByteArray(), kept.access)
                             .response()
                             .value(QStringLiteral("id"))
                             .toInteger();
    QCOMPARE(send("POST", QStringLiteral("/backend/users/delete"), QByteArray(), kept.access).status, 200);
    QCOMPARE(send("POST", QStringLiteral("/backend/users/current"), QByteArray(), kept.access).status, 401);
    QCOMPARE(post(QStringLiteral("/backend/auth/login/refresh"),
                  {{QStringLiteral("token"), QString::fromLatin1(kept.refresh)}})
                 .status,
             401);

    const Session again = signIn(QStringLiteral("two@example.com"));
    const qint64 newId = send("POST", QStringLiteral("/backend/users/current"), QByteArray(), again.access)
                             .response()
                             .value(QStringLiteral("id"))
                             .toInteger();
    QVERIFY(newId != oldId);
}

void TestDevBackend::ipInformationVersionAndFlags()
{
    const Answer ip = send("GET", QStringLiteral("/json"));
    QCOMPARE(ip.status, 200);
    const QJsonObject info = ip.json();
    QCOMPARE(info.value(QStringLiteral("YourFuckingIPAddress")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(info.size(), 8);
    QVERIFY(info.value(QStringLiteral("YourFuckingTorExit")).isBool());
    for (const QString &key : info.keys()) {
        if (key != QLatin1String("YourFuckingTorExit"))
            QVERIFY2(info.value(key).isString(), qPrintable(key));
    }
    m_backend->setIpInformation({{QStringLiteral("YourFuckingCountryCode"), QStringLiteral("DE")}});
    QCOMPARE(send("GET", QStringLiteral("/json")).json(),
             (QJsonObject{{QStringLiteral("YourFuckingCountryCode"), QStringLiteral("DE")}}));

    m_backend->setVersionInformation(QStringLiteral("2.0.0"), QStringLiteral("1.5.0"));
    const QJsonObject version = send("GET", QStringLiteral("/version.json")).json();
    QCOMPARE(version.value(QStringLiteral("latestVersion")).toString(), QStringLiteral("2.0.0"));
    QCOMPARE(version.value(QStringLiteral("minimumVersion")).toString(), QStringLiteral("1.5.0"));
    QCOMPARE(version.value(QStringLiteral("pageUrl")).toString(),
             m_backend->origin().toString() + QStringLiteral("/download"));
    QCOMPARE(send("GET", QStringLiteral("/download")).status, 200);

    QCOMPARE(send("GET", QStringLiteral("/flags/zz.svg")).status, 404);
    QCOMPARE(send("GET", QStringLiteral("/flags/..%2Fcatalogue.json")).status, 404);
    QVERIFY(QFile::exists(QStringLiteral(":/dev-backend/flags/de.svg")));
    const Answer flag = send("GET", QStringLiteral("/flags/de.svg"));
    QCOMPARE(flag.status, 200);
    QCOMPARE(flag.contentType, QByteArray("image/svg+xml"));
    QVERIFY(flag.body.contains("<svg"));
}

void TestDevBackend::clientConfigIsAcceptedByTheApplication()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("config.json"));
    QVERIFY(m_backend->writeClientConfig(path, {{QStringLiteral("dataDirectory"), folder.path()}}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    const veln::AppConfig config = veln::AppConfig::fromJson(veln::mergeJson(veln::AppConfig::defaults(), written));
    QCOMPARE(config.backendOrigin, m_backend->origin());
    QCOMPARE(config.ipInfoUrl, m_backend->origin());
    QCOMPARE(config.extraCaCertificates, QStringList{m_backend->caCertificatePath()});
    QCOMPARE(config.keychainService, QStringLiteral("com.quorvix.desktop.dev"));
    QCOMPARE(config.dataDirectory, folder.path());
    QCOMPARE(config.versionSourceUrl, m_backend->origin().resolved(QUrl(QStringLiteral("/version.json"))));
    QCOMPARE(config.google.authorizationEndpoint,
             m_backend->origin().resolved(QUrl(QStringLiteral("/oauth/authorize"))));
    QCOMPARE(config.google.tokenEndpoint, m_backend->origin().resolved(QUrl(QStringLiteral("/oauth/token"))));
    QVERIFY(!config.google.clientId.isEmpty());
    QVERIFY(QFile::exists(config.extraCaCertificates.constFirst()));
}

void TestDevBackend::countsRequestsAndKeepsLastAuthorization()
{
    const QString path = QStringLiteral("/backend/vpn-servers");
    QCOMPARE(m_backend->requestCount(path), 0);
    send("GET", path);
    QCOMPARE(m_backend->requestCount(path), 1);
    QVERIFY(m_backend->lastAuthorization(path).isEmpty());
    const Session session = signIn(QStringLiteral("count@example.com"));
    send("GET", path, QByteArray(), session.access);
    QCOMPARE(m_backend->requestCount(path), 2);
    QCOMPARE(m_backend->lastAuthorization(path), "Bearer " + session.access);
    m_backend->resetCounters();
    QCOMPARE(m_backend->requestCount(path), 0);
}

void TestDevBackend::stateSurvivesARestartWithADataFolder()
{
    QTemporaryDir folder;
    DevBackend::Options options;
    options.dataDirectory = folder.path();
    options.fixedCode = QStringLiteral("777777");
    startBackend(options);
    const Session session = signIn(QStringLiteral("keep@example.com"));
    QVERIFY(!session.access.isEmpty());

    startBackend(options);
    QCOMPARE(send("POST", QStringLiteral("/backend/users/current"), QByteArray(), session.access).status, 200);
    QCOMPARE(post(QStringLiteral("/backend/auth/login/refresh"),
                  {{QStringLiteral("token"), QString::fromLatin1(session.refresh)}})
                 .status,
             200);
    QFile state(folder.filePath(QStringLiteral("state.json")));
    QVERIFY(state.open(QIODevice::ReadOnly));
    const QByteArray stored = state.readAll();
    QVERIFY(stored.contains("keep@example.com"));
    QVERIFY(!stored.contains(session.access));
    QVERIFY(!stored.contains(session.refresh));
}

QTEST_GUILESS_MAIN(TestDevBackend)
#include "tst_dev_backend.moc"
