#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace veln {

class Timer;

// QML's Timer, counted by the Clock attached to its QML engine (Clock::of), so that screens'
// delays run under a test's fake clock; wall-clock time where no clock is attached. Destroying
// it (its screen going away) cancels it.
class ClockTimer : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool repeat READ repeat WRITE setRepeat NOTIFY repeatChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    int interval() const { return m_interval; }
    void setInterval(int interval);
    bool repeat() const { return m_repeat; }
    void setRepeat(bool repeat);
    bool running() const { return m_running; }
    void setRunning(bool running);

    Q_INVOKABLE void start() { setRunning(true); }
    Q_INVOKABLE void stop() { setRunning(false); }
    Q_INVOKABLE void restart();

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void triggered();
    void intervalChanged();
    void repeatChanged();
    void runningChanged();

private:
    void apply();
    void onTimeout();

    std::unique_ptr<Timer> m_timer;
    int m_interval = 1000;
    bool m_repeat = false;
    bool m_running = false;
    bool m_complete = false;
};

} // namespace veln
