import QtQuick
import Veln

// The in-window share sheet: the link, a button that copies it and one that opens the mail
// program with it. Closing the sheet (close control or scrim) completes the share.
BaseDialog {
    id: sheet
    objectName: "shareSheet"

    required property string uri
    property bool copied: false

    StyledText {
        width: parent.width
        textStyle: VelnVpnStyles.dialogTitle
        color: AppColors.ink
        text: qsTr("share_sheet_title")
        wrapMode: Text.Wrap
        rightPadding: 48
    }

    Item { width: 1; height: ScreenScale.h(12) }

    StyledText {
        objectName: "shareSheetLink"
        width: parent.width
        textStyle: VelnVpnStyles.dialogBody
        color: AppColors.inkSecondary
        text: sheet.uri
        wrapMode: Text.WrapAnywhere
    }

    Item { width: 1; height: ScreenScale.h(20) }

    RoundedFilledButton {
        objectName: "shareSheetCopy"
        width: parent.width
        variant: RoundButtonVariant.Primary
        label: sheet.copied ? qsTr("link_copied") : qsTr("copy_link")
        pressAction: () => {
            clipboardHelper.text = sheet.uri
            clipboardHelper.selectAll()
            clipboardHelper.copy()
            sheet.copied = true
        }
    }

    Item { width: 1; height: ScreenScale.h(8) }

    RoundedFilledButton {
        objectName: "shareSheetEmail"
        width: parent.width
        variant: RoundButtonVariant.Secondary
        label: qsTr("send_by_email")
        pressAction: () => Qt.openUrlExternally("mailto:?body=" + encodeURIComponent(sheet.uri))
    }

    // QtQuick has no clipboard type; an invisible editor copies for us.
    TextEdit {
        id: clipboardHelper
        textFormat: TextEdit.PlainText
        visible: false
        width: 0
        height: 0
    }
}
