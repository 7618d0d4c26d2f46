#include "support/fake_tray_icon.h"

namespace veln::test {

void FakeTrayIcon::initialise(const QString &toolTip)
{
    calls.append({QStringLiteral("initialise"), toolTip});
}

void FakeTrayIcon::show(TrayStatus status)
{
    calls.append({QStringLiteral("show"),
                  status == TrayStatus::Connected ? QStringLiteral("connected") : QStringLiteral("disconnected")});
}

void FakeTrayIcon::setToolTip(const QString &toolTip)
{
    calls.append({QStringLiteral("setToolTip"), toolTip});
}

void FakeTrayIcon::remove()
{
    calls.append({QStringLiteral("remove"), QString()});
}

void FakeTrayIcon::setMenu(const TrayMenuItems &items)
{
    menu = items;
    ++menuSets;
}

QStringList FakeTrayIcon::methods() const
{
    QStringList out;
    for (const Call &call : calls)
        out << call.method;
    return out;
}

QStringList FakeTrayIcon::values(const QString &method) const
{
    QStringList out;
    for (const Call &call : calls) {
        if (call.method == method)
            out << call.value;
    }
    return out;
}

QString FakeTrayIcon::last(const QString &method) const
{
    const QStringList all = values(method);
    return all.isEmpty() ? QString() : all.last();
}

} // namespace veln::test
