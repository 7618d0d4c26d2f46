import QtQuick
import Veln

// Loading failed and there is no list: the capybara with its unplugged cable, the message and a
// full-width retry that forces a load (the skeleton shows again meanwhile).
Item {
    Column {
        anchors.centerIn: parent
        width: parent.width - 2 * ScreenScale.w(24)
        spacing: ScreenScale.h(16)

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: ScreenScale.r(160)
            height: ScreenScale.r(160)
            source: "qrc:/assets/images/capybara_error.png"
            Accessible.ignored: true
        }

        StyledText {
            objectName: "serverListErrorText"
            width: parent.width
            textStyle: VelnVpnStyles.titleMedium
            color: AppColors.ink
            text: qsTr("error_loading_servers")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RoundedFilledButton {
            objectName: "serverListRetry"
            width: parent.width
            variant: RoundButtonVariant.Primary
            label: qsTr("retry")
            pressAction: () => ServersProvider.load(true)
        }
    }
}
