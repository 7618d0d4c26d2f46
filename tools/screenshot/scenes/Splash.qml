import QtQuick
import Veln

// The splash's artwork, the first thing the application shows.
Item {
    SplashArtwork { anchors.fill: parent }
}
