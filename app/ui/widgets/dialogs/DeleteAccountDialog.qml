import QtQuick
import Veln

// Asks before deleting the account: one button answering true; to cancel, the close control or a
// tap outside (no answer).
BaseDialog {
    id: dialog
    objectName: "deleteAccountDialog"
    Accessible.name: qsTr("delete_account_dialog_title")

    Image {
        anchors.horizontalCenter: parent.horizontalCenter
        width: ScreenScale.r(160)
        height: ScreenScale.r(160)
        source: "qrc:/assets/images/capybara_delete.png"
        Accessible.ignored: true
    }

    StyledText {
        width: parent.width
        textStyle: VelnVpnStyles.dialogTitle
        color: AppColors.ink
        text: qsTr("delete_account_dialog_title")
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Item { width: 1; height: ScreenScale.h(20) }

    RoundedFilledButton {
        objectName: "deleteAccountConfirm"
        width: parent.width
        variant: RoundButtonVariant.Secondary
        label: qsTr("delete_account")
        pressAction: () => dialog.close(true)
    }
}
