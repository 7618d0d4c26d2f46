import QtQuick
import Veln

// The chosen server as one rounded, light grey row that opens the server list in every status:
// its flag (from the network, through the image cache), its name or "choose_server", and, only
// while connected, its IP address at the end; the switch fades and resizes over 300 ms.
Rectangle {
    id: info
    objectName: "serverInfo"

    readonly property var server: VpnProvider.server
    readonly property bool connected: VpnProvider.status === VpnStatus.Connected
    readonly property string title: server.isValid ? server.name : qsTr("choose_server")

    function open() {
        Router.push("/main/servers")
    }

    implicitHeight: ScreenScale.h(56)
    radius: ScreenScale.r(16)
    color: AppColors.mutedSurface
    border.width: 1
    border.color: AppColors.divider

    Accessible.role: Accessible.Button
    Accessible.name: connected && server.ipAddress !== "" ? title + ", " + server.ipAddress : title
    Accessible.focusable: true
    Accessible.onPressAction: if (info.enabled) info.open()

    // Tab reaches it; Space, Return and Enter do what a click does.
    activeFocusOnTab: true
    Keys.onSpacePressed: info.open()
    Keys.onReturnPressed: info.open()
    Keys.onEnterPressed: info.open()
    FocusRing { }

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: AppColors.ink
        opacity: touch.pressed ? 0.06 : 0
    }

    Row {
        id: row
        anchors.fill: parent
        anchors.leftMargin: ScreenScale.w(16)
        anchors.rightMargin: ScreenScale.w(12)
        spacing: ScreenScale.w(10)

        readonly property real rest: width - (flag.visible ? flag.width + spacing : 0) - arrow.width - 2 * spacing

        NetworkImage {
            id: flag
            objectName: "serverInfoFlag"
            anchors.verticalCenter: parent.verticalCenter
            visible: info.server.isValid
            width: ScreenScale.r(28)
            height: ScreenScale.r(21)
            source: info.server.isValid ? info.server.flag : ""
        }

        StyledText {
            objectName: "serverInfoName"
            anchors.verticalCenter: parent.verticalCenter
            // Half the row beside the address while connected; the whole of it otherwise, so
            // that "choose_server" is not cut short by an empty address area.
            width: row.rest - addressArea.width
            textStyle: VelnVpnStyles.titleMedium
            color: AppColors.ink
            text: info.title
            horizontalAlignment: Text.AlignLeft
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        Item {
            id: addressArea
            anchors.verticalCenter: parent.verticalCenter
            width: info.connected ? row.rest / 2 : 0
            height: address.implicitHeight
            Behavior on width { NumberAnimation { duration: 300 } }

            StyledText {
                id: address
                objectName: "serverInfoAddress"
                anchors.right: parent.right
                width: parent.width
                opacity: info.connected ? 1 : 0
                textStyle: VelnVpnStyles.bodyVariant
                color: AppColors.inkSecondary
                text: info.connected ? info.server.ipAddress : ""
                horizontalAlignment: Text.AlignRight
                maximumLineCount: 1
                elide: Text.ElideLeft
                clip: true
                Behavior on opacity { NumberAnimation { duration: 300 } }
            }
        }

        TintedIcon {
            id: arrow
            anchors.verticalCenter: parent.verticalCenter
            width: ScreenScale.r(24)
            height: ScreenScale.r(24)
            source: "qrc:/assets/icons/arrow_right.svg"
            color: AppColors.ink
            mirror: info.LayoutMirroring.enabled
        }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: info.open()
    }
}
