import QtQuick
import Veln

// The home tab: the capybara, the time connected and, near the bottom, the connection card, with
// flexible space between them.
Item {
    id: home
    objectName: "homeView"

    Column {
        id: top
        anchors.top: parent.top
        anchors.topMargin: ScreenScale.h(48)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: ScreenScale.h(12)

        AnimatedImage {
            objectName: "homeCapybara"
            anchors.horizontalCenter: parent.horizontalCenter
            width: ScreenScale.r(240)
            height: ScreenScale.r(240)
            source: "qrc:/assets/images/capybara_main.gif"
            // Only while the window is in front (active) and the tab shown: at ten frames a
            // second, each decoded again (below) and drawn, it would be the one thing costing
            // CPU and battery while the app sits connected behind other windows, minimised or in
            // the tray. Paused, it keeps its frame; it plays on when the window comes back.
            playing: home.visible && home.Window.active
            // Frames are decoded as they are shown; keeping all of them costs megabytes.
            cache: false
            Accessible.ignored: true
        }

        ConnectionTimer {
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }

    ConnectionCard {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: ScreenScale.w(16)
        anchors.rightMargin: ScreenScale.w(16)
        anchors.bottomMargin: ScreenScale.h(20)
    }
}
