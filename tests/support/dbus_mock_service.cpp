#include "support/dbus_mock_service.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QTest>
#include <QUuid>

namespace veln::test {

namespace {
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
// Debian's python3 carries python3-dbusmock; another python3 earlier on PATH may not.
const QString kPython = QStringLiteral("/usr/bin/python3");
} // namespace

DbusMockService::DbusMockService(const QString &templateName, const QString &busName) : m_busName(busName)
{
    if (!QFile::exists(kPython)) {
        m_why = QStringLiteral("no /usr/bin/python3");
        return;
    }
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
        m_why = QStringLiteral("python3-dbusmock is not installed (scripts/setup installs it)");
        return;
    }
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000)) {
        m_why = QStringLiteral("dbus-daemon did not start");
        return;
    }
    QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, 5000);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_why = QStringLiteral("dbus-daemon gave no address");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_mock.setProcessEnvironment(environment);
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock.start(kPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                           QStringLiteral("--template"), templateName});
    m_connectionName = QStringLiteral("dbusmock-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    m_running = bus.isConnected()
                && QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered(busName).value(); }, 15000);
    if (!m_running)
        m_why = QStringLiteral("the dbusmock template %1 did not come up").arg(templateName);
}

DbusMockService::~DbusMockService()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    for (QProcess *process : {&m_mock, &m_daemon}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
}

QDBusConnection DbusMockService::connection() const
{
    return QDBusConnection(m_connectionName);
}

QStringList DbusMockService::calls(const QString &path) const
{
    const QDBusMessage reply =
        connection().call(QDBusMessage::createMethodCall(m_busName, path, kMockInterface, QStringLiteral("GetCalls")));
    QStringList out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    // a(tsav): time, method, arguments
    const QDBusArgument records = reply.arguments().at(0).value<QDBusArgument>();
    records.beginArray();
    while (!records.atEnd()) {
        quint64 time = 0;
        QString method;
        records.beginStructure();
        records >> time >> method;
        QStringList words{method};
        records.beginArray();
        while (!records.atEnd()) {
            QDBusVariant value;
            records >> value;
            const QVariant variant = value.variant();
            if (variant.metaType() == QMetaType::fromType<QString>())
                words << variant.toString();
        }
        records.endArray();
        records.endStructure();
        out << words.join(QLatin1Char('\x1f'));
    }
    records.endArray();
    return out;
}

bool DbusMockService::emitSignal(const QString &path, const QString &interface, const QString &name,
                                 const QString &signature, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_busName, path, kMockInterface, QStringLiteral("EmitSignal"));
    call << interface << name << signature << QVariant::fromValue(arguments);
    const QDBusMessage reply = connection().call(call);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace veln::test
