#include "support/tunnel_lab.h"

#include "plugins/vici/vici_connection.h"

#include <QCoroProcess>
#include <QCoroTask>
#include <QFile>
#include <QProcess>

namespace veln::test {

std::optional<TunnelLab> TunnelLab::fromEnvironment()
{
    const QString dir = qEnvironmentVariable("VELN_E2E_LAB");
    const QString script = qEnvironmentVariable("VELN_E2E_LAB_SCRIPT");
    if (dir.isEmpty() || script.isEmpty())
        return std::nullopt;
    QFile env(dir + QStringLiteral("/lab.env"));
    if (!env.open(QIODevice::ReadOnly))
        return std::nullopt;
    TunnelLab lab;
    lab.m_dir = dir;
    lab.m_script = script;
    for (const QByteArray &line : env.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            lab.m_values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    return lab;
}

ServerModel TunnelLab::server(int number) const
{
    const QString n = QString::number(number);
    return ServerModel{number,
                       QStringLiteral("Lab server ") + n,
                       QStringLiteral("xx"),
                       QStringLiteral("Lab"),
                       value(QStringLiteral("SERVER%1_ADDR").arg(n)),
                       value(QStringLiteral("USER%1").arg(n)),
                       value(QStringLiteral("PASSWORD%1").arg(n)),
                       true,
                       std::nullopt};
}

bool TunnelLab::run(const QString &command) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(m_script, {command, m_dir});
    if (!process.waitForFinished(60000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QCoro::Task<bool> TunnelLab::runAsync(QString command) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(m_script, {command, m_dir});
    auto watched = qCoro(process);
    auto finishing = watched.waitForFinished(60000);
    const bool finished = co_await std::move(finishing);
    co_return finished &&process.exitStatus() == QProcess::NormalExit &&process.exitCode() == 0;
}

namespace {
QCoro::Task<std::optional<ViciMessage>> findSa(QString socket, QByteArray name)
{
    // QCoro::waitFor() never returns for a task that throws, so failures end here.
    ViciConnection connection;
    ViciMessage filter;
    filter.set("ike", name);
    QList<ViciMessage> sas;
    try {
        auto opening = connection.open(socket);
        co_await std::move(opening);
        auto listing = connection.streamedRequest("list-sas", "list-sa", filter);
        sas = co_await std::move(listing);
    } catch (const std::exception &error) {
        qWarning("list-sas on %s failed: %s", qPrintable(socket), error.what());
        co_return std::nullopt;
    }
    for (const ViciMessage &entry : sas) {
        if (const ViciMessage *sa = entry.findSection(name))
            co_return *sa;
    }
    co_return std::nullopt;
}
} // namespace

std::optional<ViciMessage> TunnelLab::clientSa(const QByteArray &name) const
{
    return saOn(clientVici(), name);
}

std::optional<ViciMessage> TunnelLab::saOn(const QString &socket, const QByteArray &name)
{
    return QCoro::waitFor(findSa(socket, name));
}

qint64 TunnelLab::childBytes(const ViciMessage &sa)
{
    qint64 total = 0;
    if (const ViciMessage *children = sa.findSection("child-sas")) {
        for (const QByteArray &child : children->names()) {
            if (const ViciMessage *c = children->findSection(child))
                total += c->value("bytes-in").toLongLong() + c->value("bytes-out").toLongLong();
        }
    }
    return total;
}

} // namespace veln::test
