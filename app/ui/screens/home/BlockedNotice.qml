import QtQuick
import Veln

// Shown above the server while the kill switch holds traffic back and the tunnel is not up: says
// so in words and offers Disconnect, which lifts the block (the user goes online without the VPN).
Rectangle {
    id: notice
    objectName: "blockedNotice"

    visible: VpnProvider.trafficBlocked
    height: visible ? content.implicitHeight + 2 * ScreenScale.r(14) : 0
    radius: ScreenScale.r(16)
    color: AppColors.alertSurface

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: ScreenScale.r(14)
        anchors.rightMargin: ScreenScale.r(14)
        spacing: ScreenScale.h(10)

        StyledText {
            objectName: "blockedNoticeText"
            width: parent.width
            textStyle: VelnVpnStyles.menuItemTitle
            color: AppColors.alert
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("traffic_blocked_notice")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RoundedOutlineButton {
            objectName: "blockedNoticeDisconnect"
            anchors.horizontalCenter: parent.horizontalCenter
            label: qsTr("disconnect")
            pressAction: () => VpnProvider.startDisconnect(true)
        }
    }
}
