import QtQuick
import Veln

// Connects and disconnects. What it shows follows the status alone:
//   connected      "disconnect"     on 0xFFFCEBEB, red, power icon     tap: disconnect (user's wish)
//   disconnected   "connect"        on green, white, power icon        tap: connect
//   connecting     "connecting"     on 0x99E2E2E2, faint ink, ring     tap: nothing
//   disconnecting  "disconnecting"  on 0x99E2E2E2, faint ink, ring     tap: nothing
// The background colour moves over 300 ms; a tap starts the operation and does not wait for it.
Rectangle {
    id: button
    objectName: "connectionButton"

    readonly property int status: VpnProvider.status
    readonly property bool busy: status === VpnStatus.Connecting || status === VpnStatus.Disconnecting
    readonly property string label: status === VpnStatus.Connected ? qsTr("disconnect")
                                  : status === VpnStatus.Connecting ? qsTr("connecting")
                                  : status === VpnStatus.Disconnecting ? qsTr("disconnecting")
                                  : qsTr("connect")
    readonly property color foreground: status === VpnStatus.Connected ? AppColors.alert
                                      : status === VpnStatus.Disconnected ? AppColors.white
                                      : AppColors.inkFaint

    function press() {
        if (status === VpnStatus.Connected)
            VpnProvider.startDisconnect(true)
        else if (status === VpnStatus.Disconnected)
            VpnProvider.startConnect()
    }

    implicitHeight: ScreenScale.h(56)
    radius: ScreenScale.r(30)
    color: status === VpnStatus.Connected ? AppColors.alertSurface
         : status === VpnStatus.Disconnected ? AppColors.positive
         : AppColors.divider

    Behavior on color { ColorAnimation { duration: 300 } }

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.focusable: true
    Accessible.onPressAction: if (button.enabled) button.press()

    // Tab reaches it; Space, Return and Enter do what a click does.
    activeFocusOnTab: true
    Keys.onSpacePressed: button.press()
    Keys.onReturnPressed: button.press()
    Keys.onEnterPressed: button.press()
    FocusRing { }

    // Touch ripple, simplified: the surface darkens while pressed.
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: AppColors.ink
        opacity: touch.pressed ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    Row {
        anchors.centerIn: parent
        spacing: ScreenScale.w(10)

        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: ScreenScale.r(24)
            height: ScreenScale.r(24)

            TintedIcon {
                objectName: "connectionButtonPower"
                anchors.fill: parent
                visible: !button.busy
                source: "qrc:/assets/icons/power.svg"
                color: button.foreground
            }

            LoaderIndicator {
                objectName: "connectionButtonRing"
                anchors.centerIn: parent
                width: ScreenScale.r(20)
                height: ScreenScale.r(20)
                visible: button.busy
                color: button.foreground
            }
        }

        StyledText {
            objectName: "connectionButtonLabel"
            anchors.verticalCenter: parent.verticalCenter
            textStyle: VelnVpnStyles.connectionButtonText
            color: button.foreground
            text: button.label
            maximumLineCount: 1
        }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.press()
    }
}
