import QtQuick
import Veln

// The update prompt as the application shows it: DelayedUpdateDialog around a page (here the
// splash's artwork). Run with --offer and a --settle above 3000 ms so that the checker has run.
Item {
    LayoutMirroring.enabled: Translator.rightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle { anchors.fill: parent; color: AppTheme.pageBackground }

    DelayedUpdateDialog {
        anchors.fill: parent
        SplashArtwork { anchors.fill: parent }
    }
}
