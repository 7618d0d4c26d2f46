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
            // Not while another screen covers the tab, nor while the window is hidden (in the
            // tray) or minimised: no one sees it, and each frame is decoded again (below).
            playing: home.visible && home.Window.visibility !== Window.Hidden
                     && home.Window.visibility !== Window.Minimized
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
