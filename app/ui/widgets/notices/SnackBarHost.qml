import QtQuick
import Veln

// The notice messenger's view, mounted once at the root of the frame: it shows the
// messenger's current notice as a floating strip above the bottom edge and fades it in and
// out. Queueing and timing live in NoticeMessenger.
Item {
    id: host

    property alias messenger: messenger
    property alias rootMessenger: messenger.rootMessenger

    anchors.fill: parent

    NoticeMessenger {
        id: messenger
    }

    SnackBar {
        id: strip
        objectName: "snackBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 15
        anchors.rightMargin: 15
        anchors.bottomMargin: 10
        visible: messenger.active || opacity > 0
        opacity: messenger.showing ? 1 : 0
        text: messenger.text
        icon: messenger.icon
        color: messenger.color

        Behavior on opacity {
            NumberAnimation { duration: messenger.transitionDuration }
        }
    }
}
