// The backend envelope, the records of single calls and the client's body decoding.
#include "records/auth_response_model.h"
#include "records/code_verification_request.h"
#include "records/email_request.h"
#include "records/ip_info_model.h"
#include "records/session_model.h"
#include "records/token_request.h"
#include "services/network/api_response.h"
#include "services/network/http_client.h"
#include "services/network/http_request.h"
#include "utils/errors.h"
#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace veln;

namespace {

QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

enum class Outcome { Ok, FormatError, TypeError };

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestApiResponse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void envelope_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("message");

        QTest::newRow("status alone") << QByteArray(R"({"status":1})") << Outcome::Ok << true << QStringList()
                                      << QString();
        QTest::newRow("failure with message")
            << QByteArray(R"({"status":0,"errors":["Wrong code","Try again"]})") << Outcome::Ok << false
            << QStringList{"Wrong code", "Try again"} << QString();
        QTest::newRow("errors null") << QByteArray(R"({"status":0,"errors":null})") << Outcome::Ok << false
                                     << QStringList() << QString();
        QTest::newRow("status as text") << QByteArray(R"({"status":"1"})") << Outcome::FormatError << false
                                        << QStringList() << QStringLiteral("Incorrect \"status\": 1");
        QTest::newRow("status 2") << QByteArray(R"({"status":2})") << Outcome::FormatError << false << QStringList()
                                  << QStringLiteral("Incorrect \"status\": 2");
        QTest::newRow("status 1.0 is not an integer") << QByteArray(R"({"status":1.5})") << Outcome::FormatError << false
                                                      << QStringList() << QStringLiteral("Incorrect \"status\": 1.5");
        QTest::newRow("status missing") << QByteArray(R"({"response":{}})") << Outcome::FormatError << false
                                        << QStringList() << QStringLiteral("Incorrect \"status\": null");
        QTest::newRow("errors holds a number") << QByteArray(R"({"status":0,"errors":["a",3]})") << Outcome::TypeError
                                               << false << QStringList() << QString();
        QTest::newRow("errors not a list")
            << QByteArray(R"({"status":0,"errors":"a"})") << Outcome::TypeError << false << QStringList() << QString();
    }

    void envelope()
    {
        QFETCH(QByteArray, json);
        QFETCH(Outcome, outcome);
        try {
            const ApiResponse response = ApiResponse::fromJson(object(json));
            QCOMPARE(outcome, Outcome::Ok);
            QTEST(response.success, "success");
            QTEST(response.errors, "errors");
        } catch (const FormatError &error) {
            QCOMPARE(outcome, Outcome::FormatError);
            QTEST(error.message(), "message");
        } catch (const TypeError &) {
            QCOMPARE(outcome, Outcome::TypeError);
        }
    }

    void payloadIsHandedToTheConverter()
    {
        const QJsonValue body = object(R"({"status":1,"response":{"n":7}})");
        const int n = parseApiResponse<int>(body, [](const QJsonValue &payload) {
            return payloadObject(payload).value("n").toInt();
        });
        QCOMPARE(n, 7);
        // parseApiResponse does not look at success; a failure envelope has no payload, so the
        // converter's cast fails.
        const QJsonValue failure = object(R"({"status":0,"errors":["x"]})");
        QVERIFY_THROWS_EXCEPTION(TypeError, parseApiResponse<QJsonObject>(failure, payloadObject));
        QCOMPARE(ApiResponse::fromJson(object(R"({"status":1})")).response, QJsonValue(QJsonValue::Null));
        QVERIFY_THROWS_EXCEPTION(TypeError, ApiResponse::fromBody(QJsonValue(QStringLiteral("<html>"))));
    }

    void session()
    {
        const SessionModel session = SessionModel::fromJson(
            object(R"({"access_token":"a","expiresAt":1000,"refresh_token":"r","refreshExpiresAt":2000,"userDto":{}})"));
        QCOMPARE(session.accessToken, QStringLiteral("a"));
        QCOMPARE(session.expiresAt.toMSecsSinceEpoch(), 1000);
        QCOMPARE(session.expiresAt.timeSpec(), Qt::LocalTime);
        QCOMPARE(session.refreshExpiresAt.toMSecsSinceEpoch(), 2000);
        QVERIFY_THROWS_EXCEPTION(TypeError, SessionModel::fromJson(
                                                object(R"({"access_token":"a","expiresAt":1000,"refresh_token":"r"})")));
        QVERIFY_THROWS_EXCEPTION(TypeError,
                                 SessionModel::fromJson(object(
                                     R"({"access_token":1,"expiresAt":1,"refresh_token":"r","refreshExpiresAt":2})")));
        QVERIFY_THROWS_EXCEPTION(TypeError,
                                 SessionModel::fromJson(object(
                                     R"({"access_token":"a","expiresAt":"1","refresh_token":"r","refreshExpiresAt":2})")));
    }

    void validity_data()
    {
        QTest::addColumn<qint64>("accessOffset"); // ms relative to now
        QTest::addColumn<qint64>("refreshOffset");
        QTest::addColumn<bool>("accessValid");
        QTest::addColumn<bool>("needsRefresh");
        QTest::addColumn<bool>("fullyExpired");
        QTest::newRow("both valid") << 1LL << 2LL << true << false << false;
        QTest::newRow("access equals now") << 0LL << 10LL << false << true << false;
        QTest::newRow("access expired") << -1LL << 10LL << false << true << false;
        QTest::newRow("refresh equals now") << 10LL << 0LL << true << false << true;
        QTest::newRow("both expired") << -5LL << -1LL << false << false << true;
    }

    void validity()
    {
        QFETCH(qint64, accessOffset);
        QFETCH(qint64, refreshOffset);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        const SessionModel session{"a", now.addMSecs(accessOffset), "r", now.addMSecs(refreshOffset)};
        QTEST(session.isAccessTokenValid(now), "accessValid");
        QTEST(session.needsRefresh(now), "needsRefresh");
        QTEST(session.isFullyExpired(now), "fullyExpired");
    }

    void ipInfo()
    {
        const IpInfoModel empty = IpInfoModel::fromJson(QJsonObject());
        QCOMPARE(empty, IpInfoModel());
        QCOMPARE(empty.isTorExit, false);
        const QJsonObject full = object(
            R"({"YourFuckingIPAddress":"198.51.100.7","YourFuckingLocation":"Oslo, Norway","YourFuckingHostname":"h","YourFuckingISP":"isp","YourFuckingTorExit":true,"YourFuckingCity":"Oslo","YourFuckingCountry":"Norway","YourFuckingCountryCode":"NO"})");
        const IpInfoModel info = IpInfoModel::fromJson(full);
        QCOMPARE(info.ipAddress, QStringLiteral("198.51.100.7"));
        QCOMPARE(info.isTorExit, true);
        QCOMPARE(info.countryCode, QStringLiteral("NO"));
        QCOMPARE(
            json::compact(info.toJson()),
            QByteArray(
                R"({"YourFuckingIPAddress":"198.51.100.7","YourFuckingLocation":"Oslo, Norway","YourFuckingHostname":"h","YourFuckingISP":"isp","YourFuckingTorExit":true,"YourFuckingCity":"Oslo","YourFuckingCountry":"Norway","YourFuckingCountryCode":"NO"})"));
        QVERIFY_THROWS_EXCEPTION(TypeError, IpInfoModel::fromJson(object(R"({"YourFuckingTorExit":"yes"})")));
        QVERIFY_THROWS_EXCEPTION(TypeError, IpInfoModel::fromJson(object(R"({"YourFuckingCity":5})")));
    }

    void authResponse()
    {
        const auto reply = AuthResponseModel::fromJson(object(
            R"({"access_token":"a","expiresAt":1,"refresh_token":"r","refreshExpiresAt":2,"userDto":{"id":4,"email":"u@example.org"}})"));
        QCOMPARE(reply.user.id, 4);
        QCOMPARE(reply.session.refreshToken, QStringLiteral("r"));
        QVERIFY_THROWS_EXCEPTION(TypeError,
                                 AuthResponseModel::fromJson(object(
                                     R"({"access_token":"a","expiresAt":1,"refresh_token":"r","refreshExpiresAt":2})")));
        QVERIFY_THROWS_EXCEPTION(
            TypeError,
            AuthResponseModel::fromJson(
                object(R"({"access_token":"a","expiresAt":1,"refresh_token":"r","refreshExpiresAt":2,"userDto":[]})")));
    }

    void requestBodies()
    {
        QCOMPARE(json::compact(TokenRequest{"t"}.toJson()), QByteArray(R"({"token":"t"})"));
        QCOMPARE(json::compact(EmailRequest{"e@x.org"}.toJson()), QByteArray(R"({"email":"e@x.org"})"));
        QCOMPARE(json::compact(CodeVerificationRequest{"123456", "e@x.org"}.toJson()),
                 QByteArray(R"({"code":"123456","email":"e@x.org"})"));
    }

    void bodyDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QJsonValue>("decoded");
        QTest::newRow("json object") << QByteArray(R"({"a":1})") << "application/json; charset=utf-8"
                                     << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("json scalar") << QByteArray("42") << "application/json" << QJsonValue(42);
        QTest::newRow("vendor json") << QByteArray("[true]") << "application/problem+json"
                                     << QJsonValue(QJsonArray{true});
        QTest::newRow("empty json") << QByteArray() << "application/json" << QJsonValue(QJsonValue::Null);
        QTest::newRow("html is text") << QByteArray("<p>hi</p>") << "text/html"
                                      << QJsonValue(QStringLiteral("<p>hi</p>"));
        QTest::newRow("json without type is text")
            << QByteArray(R"({"a":1})") << QString() << QJsonValue(QStringLiteral(R"({"a":1})"));
        QTest::newRow("malformed utf-8 replaced") << QByteArray("a\xff"
                                                                "b")
                                                  << "text/plain" << QJsonValue(QStringLiteral(u"a\uFFFDb"));
    }

    void bodyDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QTEST(HttpClient::decodeBody(body, contentType), "decoded");
    }

    void malformedJsonIsAFormatError()
    {
        QVERIFY_THROWS_EXCEPTION(FormatError, HttpClient::decodeBody("{\"a\":", QStringLiteral("application/json")));
        QVERIFY_THROWS_EXCEPTION(FormatError, HttpClient::decodeBody("1],[2", QStringLiteral("application/json")));
    }

    void urlResolution_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative below /backend") << "https://api.example.org/backend"
                                                 << "/users/current"
                                                 << "https://api.example.org/backend/users/current";
        QTest::newRow("absolute replaces the base") << "https://api.example.org/backend"
                                                    << "https://ip.example.org/json"
                                                    << "https://ip.example.org/json";
    }

    void urlResolution()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        HttpRequest request;
        request.path = path;
        QTEST(request.resolvedUrl(QUrl(base)).toString(), "expected");
    }
};

QTEST_GUILESS_MAIN(TestApiResponse)
#include "tst_api_response.moc"
