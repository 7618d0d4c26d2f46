#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veln {

// When a looping animated image plays. The home tab's capybara, drawn ten times a second, would be
// the one thing keeping a connected, idle client busy (with the software renderer about eight
// times the whole budget of a connected client that nobody touches), so it plays a few loops when
// there is something to see (the image coming into view in a window in front, or a wake(), as the
// home tab calls when the connection changes) and then rests on its first frame.
//
// The image reports each frame it shows (frameShown); a frame number lower than the one before is
// a loop finished. A loop counts only once the image has shown a frame after the wake, so the jump
// back to the first frame when a paused image starts again is not taken for one.
class RestingAnimation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Whether the image can be seen: its item visible in a window in front.
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    // Loops played after each wake.
    Q_PROPERTY(int loops READ loops WRITE setLoops NOTIFY loopsChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)

public:
    static constexpr int kDefaultLoops = 3;

    explicit RestingAnimation(QObject *parent = nullptr);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    int loops() const { return m_loops; }
    void setLoops(int loops);
    bool isPlaying() const { return m_playing; }

    // Plays the loops again from where the image stands (once it is shown, if it is not).
    Q_INVOKABLE void wake();
    Q_INVOKABLE void frameShown(int frame);

Q_SIGNALS:
    void shownChanged();
    void loopsChanged();
    void playingChanged();

private:
    void update();

    bool m_shown = false;
    bool m_playing = false;
    int m_loops = kDefaultLoops;
    int m_loopsLeft = 0;
    int m_lastFrame = -1;
};

} // namespace veln
