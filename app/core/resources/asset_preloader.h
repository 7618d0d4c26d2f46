#pragma once

#include <QStringList>

namespace veln {

// The work on bundled assets that the first frame needs and that needs no event loop: the
// fonts (whose registration first loads the system's font configuration) and the splash
// image's decoder. The engine starts it on a worker thread as soon as it exists, so that it
// overlaps the host setting up its window; start-up waits for it before the first frame.
// Once per process; the font database and image readers may be used from any thread.
class AssetPreloader
{
public:
    static inline const QString kSplashImage = QStringLiteral(":/assets/images/capybara_with_oranges.gif");

    // Starts the work unless it has been started already.
    static void start();
    // Waits for the work (starting it if needed); returns the font families it registered.
    static QStringList wait();
};

} // namespace veln
