// When the home tab's capybara plays: a few loops after each wake, then at rest; a window that goes
// behind pauses it, and one that comes in front wakes it.
#include "screens/resting_animation.h"

#include <QTest>

using namespace veln;

class RestingAnimationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A script of what happens, one token at a time, and whether the image plays after each:
    // S shown, H hidden, W wake, L one whole loop of a 16-frame image (frames 1 to 15, then 0),
    // F<n> the image shows frame n.
    void playsItsLoopsThenRests_data()
    {
        QTest::addColumn<int>("loops");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("playing");
        QTest::newRow("rests after its loops") << 2 << "S L L"
                                               << "110";
        QTest::newRow("coming in front again wakes it") << 2 << "S L L H S"
                                                        << "11001";
        QTest::newRow("paused mid-loop, the restart's jump back is no loop") << 1 << "S F5 H S F0 L"
                                                                             << "110110";
        QTest::newRow("a wake at rest plays again") << 1 << "S L W L"
                                                    << "1010";
        QTest::newRow("a wake mid-loop starts the count again") << 2 << "S F9 W L L"
                                                                << "11110";
        QTest::newRow("a wake out of view waits for the view") << 1 << "W H S L"
                                                               << "0010";
        QTest::newRow("frames at rest change nothing") << 1 << "S L F3 F0 F2 W"
                                                       << "100001";
        QTest::newRow("no loops, no play") << 0 << "S W F1 F0"
                                           << "0000";
    }

    void playsItsLoopsThenRests()
    {
        QFETCH(int, loops);
        QFETCH(QString, script);
        QFETCH(QString, playing);
        RestingAnimation animation;
        animation.setLoops(loops);
        int changes = 0;
        connect(&animation, &RestingAnimation::playingChanged, this, [&changes] { ++changes; });
        QString seen;
        bool before = false;
        int expectedChanges = 0;
        for (const QString &token : script.split(u' ')) {
            if (token == u"S") {
                animation.setShown(true);
            } else if (token == u"H") {
                animation.setShown(false);
            } else if (token == u"W") {
                animation.wake();
            } else if (token == u"L") {
                for (int frame = 1; frame <= 16; ++frame)
                    animation.frameShown(frame % 16);
            } else {
                animation.frameShown(token.mid(1).toInt());
            }
            seen += animation.isPlaying() ? u'1' : u'0';
            expectedChanges += animation.isPlaying() != before;
            before = animation.isPlaying();
        }
        QCOMPARE(seen, playing);
        // One notification for each change, none for the rest.
        QCOMPARE(changes, expectedChanges);
    }
};

QTEST_GUILESS_MAIN(RestingAnimationTest)
#include "tst_resting_animation.moc"
