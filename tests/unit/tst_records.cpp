#include "records/server_model.h"
#include "records/user_model.h"
#include "utils/errors.h"
#include "utils/ordered_json.h"

#include <QJsonDocument>
#include <QtTest>

using namespace veln;

namespace {
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class TestRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void userReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("registeredBy");
        QTest::newRow("only required") << QByteArray("{\"id\":1,\"email\":\"a@b.c\"}") << "Unknown User"
                                       << "";
        QTest::newRow("last name only") << QByteArray("{\"id\":1,\"email\":\"a@b.c\",\"lastName\":\"Ng\"}") << "Ng"
                                        << "";
        QTest::newRow("empty first name counts")
            << QByteArray("{\"id\":1,\"email\":\"a@b.c\",\"firstName\":\"\",\"lastName\":\"Ng\"}") << " Ng"
            << "";
        QTest::newRow("both names") << QByteArray(
            "{\"id\":1,\"email\":\"a@b.c\",\"firstName\":\"Ada\",\"lastName\":\"Lovelace\"}")
                                    << "Ada Lovelace"
                                    << "";
        QTest::newRow("first name only") << QByteArray(
            "{\"id\":1,\"email\":\"a@b.c\",\"firstName\":\"Ada\",\"lastName\":null}")
                                         << "Ada"
                                         << "";
        QTest::newRow("GOOGLE") << QByteArray("{\"id\":1,\"email\":\"a@b.c\",\"registeredBy\":\"GOOGLE\"}")
                                << "Unknown User"
                                << "RegistrationSource.google";
        QTest::newRow("google lower case is none")
            << QByteArray("{\"id\":1,\"email\":\"a@b.c\",\"registeredBy\":\"google\"}") << "Unknown User"
            << "";
        QTest::newRow("empty source is none")
            << QByteArray("{\"id\":1,\"email\":\"a@b.c\",\"registeredBy\":\"\"}") << "Unknown User"
            << "";
        QTest::newRow("APPLICATION") << QByteArray("{\"id\":1,\"email\":\"a@b.c\",\"registeredBy\":\"APPLICATION\"}")
                                     << "Unknown User"
                                     << "RegistrationSource.application";
    }
    void userReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, fullName);
        QFETCH(QString, registeredBy);
        const UserModel user = UserModel::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(user.fullName(), fullName);
        QCOMPARE(user.registeredBy ? toString(*user.registeredBy) : QString(), registeredBy);
        // Whatever was read writes back and reads again to an equal user.
        QCOMPARE(UserModel::fromJson(QJsonDocument::fromJson(json::compact(user.toJson())).object()), user);
    }

    void userWritesKeysInOrderWithNulls()
    {
        const UserModel user = UserModel::fromJson(
            object("{\"email\":\"a@b.c\",\"id\":9007199254740993,\"firstName\":\"Ada\",\"registeredBy\":\"APPLE\"}"));
        QCOMPARE(json::compact(user.toJson()),
                 QByteArray("{\"id\":9007199254740993,\"firstName\":\"Ada\",\"lastName\":null,\"email\":\"a@b.c\","
                            "\"photo\":null,\"registeredBy\":\"APPLE\"}"));
    }

    void userRejectsBadTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no id") << QByteArray("{\"email\":\"a@b.c\"}");
        QTest::newRow("no email") << QByteArray("{\"id\":1}");
        QTest::newRow("id as text") << QByteArray("{\"id\":\"1\",\"email\":\"a@b.c\"}");
        QTest::newRow("id as double") << QByteArray("{\"id\":1.5,\"email\":\"a@b.c\"}");
        QTest::newRow("first name number") << QByteArray("{\"id\":1,\"email\":\"a@b.c\",\"firstName\":3}");
        QTest::newRow("source number") << QByteArray("{\"id\":1,\"email\":\"a@b.c\",\"registeredBy\":1}");
    }
    void userRejectsBadTypes()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(TypeError, UserModel::fromJson(QJsonDocument::fromJson(json).object()));
    }

    void serverRoundTripKeepsKeyOrderAndStatus_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("with ip, status 1")
            << QByteArray("{\"id\":7,\"name\":\"Frankfurt "
                          "#1\",\"flag\":\"flags/"
                          "de.svg\",\"country\":\"Germany\",\"server_address\":\"de1.example.net\",\"username\":\"u\","
                          "\"password\":\"p\",\"status\":1,\"ipAddress\":\"203.0.113.5\"}");
        QTest::newRow("text to escape") << QByteArray(
            "{\"id\":9,\"name\":\"Z\u00fcrich \\\"Nord\\\" \\\\ "
            "\\n\",\"flag\":\"f\",\"country\":\"\u0645\u0635\u0631\",\"server_address\":\"a\",\"username\":\"u\","
            "\"password\":\"p\\u0001\",\"status\":1,\"ipAddress\":null}");
        QTest::newRow("without ip, status 0")
            << QByteArray("{\"id\":8,\"name\":\"Tokyo\",\"flag\":\"f\",\"country\":\"Japan\",\"server_address\":\"jp."
                          "example.net\",\"username\":\"u\",\"password\":\"p\",\"status\":0,\"ipAddress\":null}");
    }
    void serverRoundTripKeepsKeyOrderAndStatus()
    {
        QFETCH(QByteArray, json);
        const ServerModel server = ServerModel::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(json::compact(server.toJson()), json);
        // The direct writer of the catalogue cache writes the same text, with or without the
        // password.
        QByteArray direct;
        server.appendJson(direct);
        QCOMPARE(direct, json);
        QCborMap withoutPassword = server.toJson();
        withoutPassword.remove(QStringLiteral("password"));
        direct.clear();
        server.appendJson(direct, false);
        QCOMPARE(direct, json::compact(withoutPassword));
    }

    void serverIgnoresUnknownKeysAndMissingIp()
    {
        const ServerModel server =
            ServerModel::fromJson(object("{\"id\":1,\"name\":\"n\",\"flag\":\"f\",\"country\":\"c\",\"server_address\":"
                                         "\"a\",\"username\":\"u\",\"password\":\"p\",\"status\":1,\"extra\":true}"));
        QVERIFY(!server.ipAddress);
        QVERIFY(server.status);
    }

    void serverRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("formatMessage"); // empty: a type error
        const QByteArray base =
            "\"id\":1,\"name\":\"n\",\"flag\":\"f\",\"country\":\"c\",\"server_address\":\"a\",\"username\":\"u\"";
        QTest::newRow("no password") << "{" + base + ",\"status\":1}"
                                     << "";
        QTest::newRow("status 2") << "{" + base + ",\"password\":\"p\",\"status\":2}"
                                  << "Incorrect \"status\" in Server: 2";
        QTest::newRow("status true") << "{" + base + ",\"password\":\"p\",\"status\":true}"
                                     << "Incorrect \"status\" in Server: true";
        QTest::newRow("status missing") << "{" + base + ",\"password\":\"p\"}"
                                        << "Incorrect \"status\" in Server: null";
        QTest::newRow("status 1.0") << "{" + base + ",\"password\":\"p\",\"status\":1.5}"
                                    << "Incorrect \"status\" in Server: 1.5";
        QTest::newRow("id as text") << QByteArray(
            "{\"id\":\"1\",\"name\":\"n\",\"flag\":\"f\",\"country\":\"c\",\"server_address\":\"a\",\"username\":\"u\","
            "\"password\":\"p\",\"status\":1}")
                                    << "";
    }
    void serverRejects()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, formatMessage);
        const QJsonObject input = QJsonDocument::fromJson(json).object();
        if (formatMessage.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(TypeError, ServerModel::fromJson(input));
            return;
        }
        try {
            ServerModel::fromJson(input);
            QFAIL("a malformed server was accepted");
        } catch (const FormatError &error) {
            QCOMPARE(error.message(), formatMessage);
        }
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
