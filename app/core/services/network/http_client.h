#pragma once

#include "services/network/http_client_options.h"
#include "services/network/http_error.h"
#include "services/network/interceptor.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>

#include <memory>
#include <optional>
#include <vector>

namespace veln {

// JSON over HTTPS below one base URL, with an interceptor chain. One instance per holder: it
// keeps its own connections and interceptors and shares nothing with other clients.
// Every failure is thrown as HttpError. Requests still in flight when the client is destroyed
// end, on a later turn of the event loop, with an HttpError of kind cancel.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    explicit HttpClient(HttpClientOptions options, QObject *parent = nullptr);
    ~HttpClient() override;

    const HttpClientOptions &options() const { return m_options; }
    void addInterceptor(std::unique_ptr<Interceptor> interceptor);

    // Runs the request hooks in order, sends, and on failure runs the error hooks in order.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    QCoro::Task<HttpResponse> get(QString path, QVariantMap extra = {});
    QCoro::Task<HttpResponse> post(QString path, std::optional<QByteArray> body = std::nullopt, QVariantMap extra = {},
                                   QUrlQuery query = {});

    // Decodes a body by its content type: JSON media types as JSON (empty = null), anything else
    // as UTF-8 text with malformed bytes replaced. Throws FormatError for malformed JSON.
    static QJsonValue decodeBody(const QByteArray &body, const QString &contentType);

private:
    QCoro::Task<HttpResponse> transmit(HttpRequest request);
    const QSslConfiguration &tls();

    HttpClientOptions m_options;
    std::optional<QSslConfiguration> m_tls;
    QNetworkAccessManager m_network;
    std::vector<std::unique_ptr<Interceptor>> m_interceptors;
};

} // namespace veln
