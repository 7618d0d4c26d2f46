#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace veln {

class Timer;

// The countdown of the code-verification screen's resend link. Starts at 60 when the item is
// complete and ticks once a second (the application's Clock); after the tick that brings it
// below 1 it stops and the link is offered. requestNewCode() while it is stopped asks for a new
// code (resendRequested) and starts again from 60, whatever the request's outcome; while it runs
// it does nothing. Destroying it (the screen going away) cancels it.
class ResendCountdown : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY secondsLeftChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(int startSeconds READ startSeconds CONSTANT)

public:
    static constexpr int kStartSeconds = 60;

    explicit ResendCountdown(QObject *parent = nullptr);
    ~ResendCountdown() override;

    int secondsLeft() const { return m_secondsLeft; }
    bool isActive() const { return m_active; }
    int startSeconds() const { return kStartSeconds; }

    // Answers whether a new code was asked for.
    Q_INVOKABLE bool requestNewCode();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void secondsLeftChanged();
    void activeChanged();
    void resendRequested();

private:
    void start();
    void tick();
    void setActive(bool active);

    std::unique_ptr<Timer> m_timer;
    int m_secondsLeft = kStartSeconds;
    bool m_active = false;
};

} // namespace veln
