import QtQuick
import Veln

// Asks before logging out: "logout_stay" answers false, "logout_confirm" true; the close control
// and a tap outside answer nothing.
BaseDialog {
    id: dialog
    objectName: "logoutDialog"
    Accessible.name: qsTr("logout_dialog_title")

    Image {
        anchors.horizontalCenter: parent.horizontalCenter
        width: ScreenScale.r(160)
        height: ScreenScale.r(160)
        source: "qrc:/assets/images/capybara_logout.png"
        Accessible.ignored: true
    }

    StyledText {
        width: parent.width
        textStyle: VelnVpnStyles.dialogTitle
        color: AppColors.ink
        text: qsTr("logout_dialog_title")
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Item { width: 1; height: ScreenScale.h(8) }

    StyledText {
        width: parent.width
        textStyle: VelnVpnStyles.dialogBody
        color: AppColors.inkSecondary
        text: qsTr("logout_dialog_body")
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Item { width: 1; height: ScreenScale.h(20) }

    RoundedFilledButton {
        objectName: "logoutStay"
        width: parent.width
        variant: RoundButtonVariant.Primary
        label: qsTr("logout_stay")
        pressAction: () => dialog.close(false)
    }

    Item { width: 1; height: ScreenScale.h(8) }

    RoundedFilledButton {
        objectName: "logoutConfirm"
        width: parent.width
        variant: RoundButtonVariant.Secondary
        label: qsTr("logout_confirm")
        pressAction: () => dialog.close(true)
    }
}
