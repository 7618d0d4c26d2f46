#pragma once

#include <QObject>

#include <chrono>

namespace veln {

// A timer made by a Clock: single-shot or periodic, emitting timeout() on the event loop.
// Destroying it cancels it. Restarting an active timer starts its interval again.
class Timer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void timeout();

private:
    bool m_singleShot = false;
};

} // namespace veln
