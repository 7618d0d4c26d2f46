#include "config/tls_configuration.h"
#include "plugins/oauth_google_sign_in.h"

#include "config/app_config.h"
#include "plugins/loopback_redirect_receiver.h"
#include "services/network/http_client.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>

namespace veln {

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray randomToken(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / int(sizeof(quint32)));
    return data.toBase64(kBase64Url);
}

[[noreturn]] void fail(const QString &message)
{
    throw GoogleSignInError(GoogleSignInError::kFailed, message);
}

// The e-mail claim of the identity token, for display only: the backend verifies the token.
QString emailClaim(const QString &idToken)
{
    const QList<QString> parts = idToken.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return QString();
    const auto payload = QByteArray::fromBase64Encoding(parts[1].toLatin1(), kBase64Url);
    if (!payload)
        return QString();
    return QJsonDocument::fromJson(*payload).object().value(QStringLiteral("email")).toString();
}

// Restores the in-progress flag however authenticate() ends.
struct InProgress
{
    explicit InProgress(bool &flag) : m_flag(flag) { m_flag = true; }
    ~InProgress() { m_flag = false; }
    bool &m_flag;
};

} // namespace

OAuthGoogleSignIn::Options OAuthGoogleSignIn::Options::fromConfig(const AppConfig &config)
{
    Options options;
    options.clientId = config.google.clientId;
    options.clientSecret = config.google.clientSecret;
    options.authorizationEndpoint = config.google.authorizationEndpoint;
    options.tokenEndpoint = config.google.tokenEndpoint;
    options.signInTimeout = std::chrono::seconds(config.google.signInTimeoutSeconds);
    options.extraCaCertificates = loadCaCertificates(config.extraCaCertificates);
    return options;
}

OAuthGoogleSignIn::BrowserOpener OAuthGoogleSignIn::systemBrowser()
{
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

OAuthGoogleSignIn::OAuthGoogleSignIn(Options options, BrowserOpener openBrowser)
    : m_options(std::move(options))
    , m_openBrowser(std::move(openBrowser))
{
}

QCoro::Task<void> OAuthGoogleSignIn::initialise()
{
    if (m_options.clientId.isEmpty())
        fail(QStringLiteral("Google Sign-In is not configured (no client id)"));
    co_return;
}

QCoro::Task<void> OAuthGoogleSignIn::signOut()
{
    // No Google tokens are kept after a sign-in, so there is nothing to forget.
    co_return;
}

void OAuthGoogleSignIn::cancel()
{
    if (!m_waiting)
        return;
    m_cancelled = true;
    Q_EMIT m_waiting->redirectReceived();
}

QCoro::Task<GoogleAccount> OAuthGoogleSignIn::authenticate()
{
    if (m_inProgress)
        fail(QStringLiteral("A Google sign-in is already in progress"));
    InProgress guard(m_inProgress);

    const QByteArray verifier = randomToken(64);
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(kBase64Url);
    const QString state = QString::fromLatin1(randomToken(32));

    LoopbackRedirectReceiver receiver;
    if (!receiver.listen())
        fail(QStringLiteral("Could not open a loopback port for the Google sign-in"));
    const QString redirectUri = receiver.redirectUri().toString();

    QUrl authorize = m_options.authorizationEndpoint;
    QUrlQuery query(authorize);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), m_options.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email profile"));
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    authorize.setQuery(query);

    // The wait is bounded: a sign-in abandoned in the browser counts as cancelled.
    QTimer abandoned;
    abandoned.setSingleShot(true);
    QObject::connect(&abandoned, &QTimer::timeout, &receiver, &LoopbackRedirectReceiver::redirectReceived);
    abandoned.start(m_options.signInTimeout);

    if (!m_openBrowser(authorize))
        fail(QStringLiteral("Could not open the browser for the Google sign-in"));
    m_cancelled = false;
    if (!receiver.received()) {
        m_waiting = &receiver;
        co_await qCoro(&receiver, &LoopbackRedirectReceiver::redirectReceived);
        m_waiting = nullptr;
    }
    abandoned.stop();

    if (!receiver.received()) {
        throw GoogleSignInError(GoogleSignInError::kCancelled,
                                m_cancelled ? QStringLiteral("The Google sign-in was cancelled in the app")
                                            : QStringLiteral("The Google sign-in was abandoned"));
    }
    const QUrlQuery redirect = *receiver.received();
    if (redirect.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
        fail(QStringLiteral("The Google sign-in answered with a wrong state"));
    const QString error = redirect.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (error == QLatin1String("access_denied"))
        throw GoogleSignInError(GoogleSignInError::kCancelled, QStringLiteral("The Google sign-in was cancelled"));
    if (!error.isEmpty())
        fail(QStringLiteral("The Google sign-in failed: %1").arg(error));
    const QString code = redirect.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        fail(QStringLiteral("The Google sign-in answered without an authorization code"));

    HttpClientOptions clientOptions;
    clientOptions.headers = {{"Accept", "application/json"}, {"Content-Type", "application/x-www-form-urlencoded"}};
    clientOptions.extraCaCertificates = m_options.extraCaCertificates;
    HttpClient client(clientOptions);
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
    form.addQueryItem(QStringLiteral("client_id"), m_options.clientId);
    if (!m_options.clientSecret.isEmpty())
        form.addQueryItem(QStringLiteral("client_secret"), m_options.clientSecret);
    form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));

    QJsonObject tokens;
    std::optional<QString> failure;
    try {
        auto sent = client.post(m_options.tokenEndpoint.toString(), form.toString(QUrl::FullyEncoded).toUtf8());
        const HttpResponse reply = co_await sent;
        tokens = reply.data.toObject();
    } catch (const HttpError &httpError) {
        const QString reason = httpError.response()
                                   ? httpError.response()->data.toObject().value(QStringLiteral("error")).toString()
                                   : QString();
        failure = httpError.text() + (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
    }
    if (failure)
        fail(QStringLiteral("The Google token exchange failed: %1").arg(*failure));

    GoogleAccount account;
    const QJsonValue idToken = tokens.value(QStringLiteral("id_token"));
    if (idToken.isString() && !idToken.toString().isEmpty()) {
        account.idToken = idToken.toString();
        account.email = emailClaim(*account.idToken);
    }
    co_return account;
}

} // namespace veln
