#pragma once

#include "services/notice.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <deque>

namespace veln {

class MessengerKey;

// The queue behind the root's snack bars: one notice at a time, in the order asked for. A
// notice shows for displayTime, then closes over transitionDuration; the next one follows.
// The QML view draws `current` while `showing`; it never decides the timing.
class NoticeMessenger : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool showing READ showing NOTIFY stateChanged)
    Q_PROPERTY(bool active READ active NOTIFY stateChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(QColor color READ color NOTIFY currentChanged)
    Q_PROPERTY(QUrl icon READ icon NOTIFY currentChanged)
    Q_PROPERTY(int queued READ queued NOTIFY queuedChanged)
    Q_PROPERTY(int displayTime READ displayTime WRITE setDisplayTime NOTIFY timingChanged)
    Q_PROPERTY(int transitionDuration READ transitionDuration WRITE setTransitionDuration NOTIFY timingChanged)
    // The root's messenger answers the MessengerKey attached to its QML engine while it exists.
    Q_PROPERTY(bool rootMessenger READ rootMessenger WRITE setRootMessenger NOTIFY rootMessengerChanged)

public:
    enum class State { Idle, Showing, Closing };
    Q_ENUM(State)

    static constexpr int kDefaultDisplayTime = 4000;
    static constexpr int kDefaultTransitionDuration = 250;

    explicit NoticeMessenger(QObject *parent = nullptr);
    ~NoticeMessenger() override;

    void show(const Notice &notice);
    // For QML: a notice of a SnackBarType member.
    Q_INVOKABLE void showNotice(const QString &text, int type);

    State state() const { return m_state; }
    bool showing() const { return m_state == State::Showing; }
    // A notice is on screen (showing or closing).
    bool active() const { return m_state != State::Idle; }
    const Notice &current() const { return m_current; }
    QString text() const { return m_current.text; }
    QColor color() const { return m_current.color; }
    QUrl icon() const { return m_current.icon; }
    int queued() const { return int(m_queue.size()); }

    int displayTime() const { return m_displayTime; }
    void setDisplayTime(int milliseconds);
    int transitionDuration() const { return m_transitionDuration; }
    void setTransitionDuration(int milliseconds);
    bool rootMessenger() const { return m_rootMessenger; }
    void setRootMessenger(bool root);

    void classBegin() override { }
    void componentComplete() override;

public Q_SLOTS:
    // The visible notice's time is up: it starts closing. (Run by the display timer.)
    void expire();
    // The closing notice is gone: the next one, if any, shows. (Run by the transition timer.)
    void finishClosing();

Q_SIGNALS:
    void stateChanged();
    void currentChanged();
    void queuedChanged();
    void timingChanged();
    void rootMessengerChanged();

private:
    void moveTo(State state);
    void showNext();

    State m_state = State::Idle;
    Notice m_current;
    std::deque<Notice> m_queue;
    QTimer m_displayTimer;
    QTimer m_transitionTimer;
    int m_displayTime = kDefaultDisplayTime;
    int m_transitionDuration = kDefaultTransitionDuration;
    void attachToKey();
    void detachFromKey();

    bool m_rootMessenger = false;
    QPointer<MessengerKey> m_key;
    bool m_completed = false;
};

} // namespace veln
