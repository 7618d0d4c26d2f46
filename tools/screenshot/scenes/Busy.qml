import QtQuick
import Veln

// A page waiting on the network: the busy overlay over its content.
Item {
    LayoutMirroring.enabled: Translator.rightToLeft
    LayoutMirroring.childrenInherit: true

    AppPage {
        anchors.fill: parent
        header: AppBar { title: qsTr("account") }
        Column {
            anchors.centerIn: parent
            spacing: ScreenScale.h(16)
            StyledText {
                anchors.horizontalCenter: parent.horizontalCenter
                textStyle: VelnVpnStyles.titleLarge
                text: Translator.format(qsTr("welcome_to_app"), {"app_name": "Veln VPN"})
            }
            RoundedFilledButton {
                anchors.horizontalCenter: parent.horizontalCenter
                label: qsTr("protect_me_now")
                pressAction: function() {}
            }
        }
    }
    BusyOverlay { }
}
