#include "services/notice_messenger.h"

#include "services/messenger_key.h"
#include "theme/snack_bar_type.h"

#include <QQmlEngine>

namespace veln {

NoticeMessenger::NoticeMessenger(QObject *parent) : QObject(parent)
{
    m_displayTimer.setSingleShot(true);
    m_transitionTimer.setSingleShot(true);
    connect(&m_displayTimer, &QTimer::timeout, this, &NoticeMessenger::expire);
    connect(&m_transitionTimer, &QTimer::timeout, this, &NoticeMessenger::finishClosing);
}

NoticeMessenger::~NoticeMessenger()
{
    detachFromKey();
}

void NoticeMessenger::attachToKey()
{
    m_key = MessengerKey::of(qmlEngine(this));
    if (m_key)
        m_key->attach(this);
}

void NoticeMessenger::detachFromKey()
{
    if (m_key)
        m_key->detach(this);
    m_key.clear();
}

void NoticeMessenger::componentComplete()
{
    m_completed = true;
    if (m_rootMessenger)
        attachToKey();
}

void NoticeMessenger::setRootMessenger(bool root)
{
    if (m_rootMessenger == root)
        return;
    m_rootMessenger = root;
    if (!root)
        detachFromKey();
    else if (m_completed)
        attachToKey();
    Q_EMIT rootMessengerChanged();
}

void NoticeMessenger::setDisplayTime(int milliseconds)
{
    if (m_displayTime == milliseconds)
        return;
    m_displayTime = milliseconds;
    Q_EMIT timingChanged();
}

void NoticeMessenger::setTransitionDuration(int milliseconds)
{
    if (m_transitionDuration == milliseconds)
        return;
    m_transitionDuration = milliseconds;
    Q_EMIT timingChanged();
}

void NoticeMessenger::show(const Notice &notice)
{
    m_queue.push_back(notice);
    Q_EMIT queuedChanged();
    if (m_state == State::Idle)
        showNext();
}

void NoticeMessenger::showNotice(const QString &text, int type)
{
    const auto kind = SnackBarType::Value(type);
    show(Notice{text, SnackBarType::color(kind), SnackBarType::icon(kind)});
}

void NoticeMessenger::expire()
{
    if (m_state != State::Showing)
        return;
    moveTo(State::Closing);
}

void NoticeMessenger::finishClosing()
{
    if (m_state != State::Closing)
        return;
    moveTo(State::Idle);
    showNext();
}

void NoticeMessenger::showNext()
{
    if (m_queue.empty())
        return;
    m_current = m_queue.front();
    m_queue.pop_front();
    Q_EMIT queuedChanged();
    Q_EMIT currentChanged();
    moveTo(State::Showing);
}

// The one place the notice's state moves, with the timer that ends the new state.
void NoticeMessenger::moveTo(State state)
{
    m_state = state;
    m_displayTimer.stop();
    m_transitionTimer.stop();
    if (state == State::Showing)
        m_displayTimer.start(m_transitionDuration + m_displayTime);
    else if (state == State::Closing)
        m_transitionTimer.start(m_transitionDuration);
    Q_EMIT stateChanged();
}

} // namespace veln
