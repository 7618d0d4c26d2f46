// The backend's replies as the client reads them: the body decoded as JSON, the envelope
// unwrapped, the payload read as each record. Anything but the documented errors escapes and
// stops the run.
#include "records/auth_response_model.h"
#include "records/ip_info_model.h"
#include "records/server_model.h"
#include "records/session_model.h"
#include "records/user_model.h"
#include "services/network/api_response.h"
#include "utils/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace veln;

namespace {

// As HttpClient::decodeBody reads a JSON body: any JSON value at the top.
std::optional<QJsonValue> decodeJson(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

template<typename Read>
void attempt(Read read)
{
    try {
        read();
    } catch (const VelnError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QJsonValue> json = decodeJson(body);
    if (!json)
        return 0;
    attempt([&] { (void)ApiResponse::fromBody(*json); });
    attempt([&] { (void)ServerModel::fromJson(payloadObject(ApiResponse::fromBody(*json).response)); });
    attempt([&] {
        for (const QJsonValue &item : payloadArray(ApiResponse::fromBody(*json).response))
            (void)ServerModel::fromJson(payloadObject(item));
    });
    attempt([&] { (void)UserModel::fromJson(payloadObject(ApiResponse::fromBody(*json).response)); });
    attempt([&] { (void)SessionModel::fromJson(payloadObject(ApiResponse::fromBody(*json).response)); });
    attempt([&] { (void)AuthResponseModel::fromJson(payloadObject(ApiResponse::fromBody(*json).response)); });
    // The IP-information service answers without the envelope.
    attempt([&] { (void)IpInfoModel::fromJson(payloadObject(*json)); });
    return 0;
}
