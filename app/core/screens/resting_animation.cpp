#include "screens/resting_animation.h"

#include <algorithm>

namespace veln {

RestingAnimation::RestingAnimation(QObject *parent) : QObject(parent) { }

void RestingAnimation::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
    // Coming into view is something to see; going out of it pauses where the image stands.
    if (m_shown)
        wake();
    else
        update();
}

void RestingAnimation::setLoops(int loops)
{
    loops = std::max(loops, 0);
    if (m_loops == loops)
        return;
    m_loops = loops;
    Q_EMIT loopsChanged();
}

void RestingAnimation::wake()
{
    m_loopsLeft = m_loops;
    m_lastFrame = -1;
    update();
}

void RestingAnimation::frameShown(int frame)
{
    if (!m_playing)
        return;
    if (m_lastFrame >= 0 && frame < m_lastFrame && m_loopsLeft > 0)
        --m_loopsLeft;
    m_lastFrame = frame;
    update();
}

void RestingAnimation::update()
{
    const bool playing = m_shown && m_loopsLeft > 0;
    if (m_playing == playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged();
}

} // namespace veln
