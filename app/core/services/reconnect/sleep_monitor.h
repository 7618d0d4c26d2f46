#pragma once

#include <QDBusConnection>
#include <QObject>

namespace veln {

// Follows logind's PrepareForSleep on the system bus: suspending() before the machine sleeps,
// resumed() when it wakes. Without a system bus or logind: no events, nothing breaks.
class SleepMonitor : public QObject
{
    Q_OBJECT
public:
    explicit SleepMonitor(QDBusConnection systemBus, QObject *parent = nullptr);

    bool isFollowing() const { return m_following; }

Q_SIGNALS:
    void suspending();
    void resumed();

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);

private:
    bool m_following = false;
};

} // namespace veln
