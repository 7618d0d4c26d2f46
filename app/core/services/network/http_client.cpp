#include "services/network/http_client.h"

#include "config/tls_configuration.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace veln {

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Resumes the awaiting coroutine when the reply finishes; or, when the reply is destroyed
// unfinished (the client and its network manager went away with the request in flight), on the
// next turn of the event loop, so that the caller learns of the cancellation after the client's
// destruction has completed rather than from inside it.
class ReplyEnd
{
public:
    explicit ReplyEnd(QNetworkReply *reply) : m_reply(reply) { }

    bool await_ready() const noexcept { return m_reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto destroyed = std::make_shared<QMetaObject::Connection>();
        QObject::connect(
            m_reply, &QNetworkReply::finished, m_reply,
            [awaiting, destroyed] {
                QObject::disconnect(*destroyed);
                awaiting.resume();
            },
            Qt::SingleShotConnection);
        *destroyed = QObject::connect(
            m_reply, &QObject::destroyed, QCoreApplication::instance(), [awaiting] { awaiting.resume(); },
            Qt::QueuedConnection);
    }

    void await_resume() const noexcept { }

private:
    QNetworkReply *m_reply;
};

bool isJsonMediaType(const QString &contentType)
{
    const QString mime = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return mime == QLatin1String("application/json") || mime == QLatin1String("text/json")
           || (mime.startsWith(QLatin1String("application/")) && mime.endsWith(QLatin1String("+json")));
}

} // namespace

HttpClient::HttpClient(HttpClientOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    m_network.setAutoDeleteReplies(false);
}

HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::unique_ptr<Interceptor> interceptor)
{
    m_interceptors.push_back(std::move(interceptor));
}

// Coroutine calls are started in a statement of their own and awaited afterwards (README,
// "Coroutines").
QCoro::Task<HttpResponse> HttpClient::get(QString path, QVariantMap extra)
{
    HttpRequest request;
    request.method = "GET";
    request.path = std::move(path);
    request.extra = std::move(extra);
    auto sent = send(std::move(request));
    co_return co_await sent;
}

QCoro::Task<HttpResponse> HttpClient::post(QString path, std::optional<QByteArray> body, QVariantMap extra,
                                           QUrlQuery query)
{
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = std::move(body);
    request.extra = std::move(extra);
    request.query = std::move(query);
    auto sent = send(std::move(request));
    co_return co_await sent;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // The client's default headers first; the request's own values win.
    HttpRequest prepared = request;
    prepared.headers = m_options.headers;
    for (const auto &header : request.headers)
        prepared.setHeader(header.first, header.second);

    for (const auto &interceptor : m_interceptors) {
        std::optional<Interceptor::Decision> decision;
        std::exception_ptr failure;
        try {
            auto hook = interceptor->onRequest(prepared);
            decision = co_await hook;
        } catch (const HttpError &error) {
            decision = error;
        } catch (...) {
            failure = std::current_exception();
        }
        // A hook that fails instead of deciding still ends the request, as a failure for its caller.
        if (failure)
            throw HttpError(HttpErrorKind::Unknown, errorText(failure), prepared, std::nullopt, failure);
        if (auto *refusal = std::get_if<HttpError>(&*decision))
            throw *refusal; // a refusal goes straight to the caller
        prepared = std::get<HttpRequest>(std::move(*decision));
    }

    std::optional<HttpError> error;
    const QPointer<HttpClient> self(this);
    try {
        auto sent = transmit(prepared);
        co_return co_await sent;
    } catch (const HttpError &failure) {
        error = failure;
    }
    // A client destroyed with the request in flight has no interceptors left to tell.
    if (!self)
        throw *error;
    for (const auto &interceptor : m_interceptors) {
        try {
            auto hook = interceptor->onError(*error);
            co_await hook;
        } catch (...) {
            // A failing error hook cannot make the request succeed: its caller still gets the
            // request's own error below.
        }
    }
    throw *error;
}

// Built on the first HTTPS request rather than with the client: the TLS backend and the CA store
// are loaded on first use, and start-up builds clients long before anything is sent.
const QSslConfiguration &HttpClient::tls()
{
    if (!m_tls)
        m_tls = tlsConfiguration(m_options.extraCaCertificates);
    return *m_tls;
}

QCoro::Task<HttpResponse> HttpClient::transmit(HttpRequest request)
{
    const QUrl url = request.resolvedUrl(m_options.baseUrl);
    QNetworkRequest networkRequest(url);
    for (const auto &header : request.headers)
        networkRequest.setRawHeader(header.first, header.second);
    networkRequest.setTransferTimeout(0);
    if (url.scheme() == QLatin1String("https"))
        networkRequest.setSslConfiguration(tls());

    std::unique_ptr<QNetworkReply, DeleteLater> reply;
    if (request.method == "POST" && !request.body)
        reply.reset(m_network.post(networkRequest, QByteArray()));
    else
        reply.reset(m_network.sendCustomRequest(networkRequest, request.method, request.body.value_or(QByteArray())));

    // The connect time-out runs only while a connection is being established for this request:
    // it is armed when a socket starts connecting and disarmed once the request is on the wire.
    // A request that waits for a free connection, or a reply that is slow to come, is not bounded.
    bool timedOut = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    connectTimer.setTimerType(Qt::PreciseTimer);
    connectTimer.setInterval(m_options.connectTimeout);
    QNetworkReply *rawReply = reply.get();
    connect(&connectTimer, &QTimer::timeout, rawReply, [&timedOut, rawReply] {
        timedOut = true;
        rawReply->abort();
    });
    connect(rawReply, &QNetworkReply::socketStartedConnecting, &connectTimer, qOverload<>(&QTimer::start));
    for (auto established : {&QNetworkReply::encrypted, &QNetworkReply::requestSent, &QNetworkReply::metaDataChanged})
        connect(rawReply, established, &connectTimer, &QTimer::stop);

    const QPointer<QNetworkReply> alive(rawReply);
    co_await ReplyEnd(rawReply);
    if (!alive) {
        // Its manager deleted it: nothing is left to delete, and nothing will answer.
        (void)reply.release();
        throw HttpError(HttpErrorKind::Cancel, QStringLiteral("The request was cancelled"), request);
    }
    connectTimer.stop();

    if (timedOut) {
        throw HttpError(HttpErrorKind::ConnectionTimeout,
                        QStringLiteral("The connection to %1 was not established within %2 ms")
                            .arg(url.host(QUrl::FullyEncoded))
                            .arg(m_options.connectTimeout.count()),
                        request);
    }
    const QVariant status = rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Codes below the proxy range are failures of the connection itself. One that comes after
    // the status line (the connection closed mid-body) leaves a status but a cut-off body,
    // which must not pass for the server's answer.
    const QNetworkReply::NetworkError failure = rawReply->error();
    const bool connectionFailed =
        failure != QNetworkReply::NoError && failure < QNetworkReply::ProxyConnectionRefusedError;
    if (!status.isValid() || connectionFailed) {
        if (failure == QNetworkReply::OperationCanceledError)
            throw HttpError(HttpErrorKind::Cancel, QStringLiteral("The request was cancelled"), request);
        throw HttpError(HttpErrorKind::ConnectionError, rawReply->errorString(), request);
    }

    HttpResponse response;
    response.statusCode = status.toInt();
    const QList<QNetworkReply::RawHeaderPair> rawHeaders = rawReply->rawHeaderPairs();
    for (const auto &header : rawHeaders)
        response.headers.append({header.first, header.second});
    const QByteArray body = rawReply->readAll();
    const QString contentType = rawReply->header(QNetworkRequest::ContentTypeHeader).toString();
    const bool success = response.statusCode >= 200 && response.statusCode <= 299;

    std::exception_ptr decodeFailure;
    try {
        response.data = decodeBody(body, contentType);
    } catch (const FormatError &) {
        decodeFailure = std::current_exception();
        // A failure status keeps its (undecodable) body as text for whoever reads the error.
        response.data = QString::fromUtf8(body);
    }
    if (!success) {
        throw HttpError(HttpErrorKind::BadResponse,
                        QStringLiteral("The request returned an invalid status code of %1.").arg(response.statusCode),
                        request, response);
    }
    if (decodeFailure)
        throw HttpError(HttpErrorKind::Unknown, errorText(decodeFailure), request, response, decodeFailure);
    co_return response;
}

QJsonValue HttpClient::decodeBody(const QByteArray &body, const QString &contentType)
{
    if (!isJsonMediaType(contentType))
        return QJsonValue(QString::fromUtf8(body));
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    // QJsonDocument reads only objects and arrays at the top; a scalar body is read as the
    // single item of an array.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        throw FormatError(QStringLiteral("The reply is not valid JSON: %1").arg(error.errorString()));
    return document.array().first();
}

} // namespace veln
