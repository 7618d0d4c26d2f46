import QtQuick
import Veln

// The home tab: the capybara, the time connected and, near the bottom, the connection card, with
// flexible space between them.
Item {
    id: home
    objectName: "homeView"

    RestingAnimation {
        id: playback
        objectName: "homeCapybaraPlayback"
        shown: home.visible && home.Window.active
    }

    // The capybara takes part when the connection changes.
    Connections {
        target: VpnProvider
        function onStatusChanged() { playback.wake() }
    }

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
            // A few loops when there is something to see, then at rest on its first frame: see
            // RestingAnimation. Paused behind other windows, minimised or in the tray, it keeps
            // its frame.
            playing: playback.playing
            onCurrentFrameChanged: playback.frameShown(currentFrame)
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
