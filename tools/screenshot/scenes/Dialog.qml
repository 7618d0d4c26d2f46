import QtQuick
import Veln

// A dialog in the kit's frame over a page, behind the barrier a router would draw.
Item {
    LayoutMirroring.enabled: Translator.rightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle { anchors.fill: parent; color: AppTheme.pageBackground }
    Rectangle { anchors.fill: parent; color: "#8A000000" }

    BaseDialog {
        anchors.centerIn: parent
        Column {
            width: parent.width
            spacing: ScreenScale.h(12)
            Item { width: 1; height: ScreenScale.h(36) }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: VelnVpnStyles.dialogTitle
                text: qsTr("logout_dialog_title")
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: VelnVpnStyles.dialogBody
                color: AppColors.inkSecondary
                text: qsTr("logout_dialog_body")
            }
            RoundedFilledButton { width: parent.width; label: qsTr("logout_stay"); pressAction: function() {} }
            RoundedFilledButton {
                width: parent.width
                variant: RoundButtonVariant.Secondary
                label: qsTr("logout_confirm")
                pressAction: function() {}
            }
        }
    }
}
