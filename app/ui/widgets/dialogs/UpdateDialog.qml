import QtQuick
import Veln

// The update prompt over the page area: a dimmed layer and, centred on it, the dialog in the
// kit's frame. It is modal and cannot be dismissed around its buttons: taps on the layer and the
// dismissing keys (Escape, Back) are taken and do nothing. Every other key works as usual, so Tab
// moves between the buttons (a keyboard user must reach "update" when the update is required).
// What the buttons do is UpdatePrompt's to decide.
FocusScope {
    id: layer

    required property UpdatePrompt prompt

    anchors.fill: parent
    focus: true

    // Escape and Back stop here while the dialog is up, so nothing beneath reacts to them.
    function isDismissKey(key) { return key === Qt.Key_Escape || key === Qt.Key_Back }
    Keys.onPressed: event => { if (layer.isDismissKey(event.key)) event.accepted = true }
    Keys.onReleased: event => { if (layer.isDismissKey(event.key)) event.accepted = true }

    Rectangle {
        objectName: "updateDialogBarrier"
        anchors.fill: parent
        color: "#80000000"
        // Taken, never passed on: tapping outside does not close this dialog.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }
    }

    BaseDialog {
        id: dialog
        objectName: "upgrader_alert_dialog"
        anchors.centerIn: parent
        closable: !layer.prompt.blocked
        closeAction: () => layer.prompt.later()

        Accessible.name: qsTr("app_update_title")

        Column {
            width: parent.width
            spacing: ScreenScale.h(12)

            Image {
                objectName: "updateDialogImage"
                anchors.horizontalCenter: parent.horizontalCenter
                width: ScreenScale.r(150)
                height: width
                source: "qrc:/assets/images/capybara_with_confetti.png"
                sourceSize.width: 300
                sourceSize.height: 300
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
            StyledText {
                objectName: "updateDialogTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: VelnVpnStyles.dialogTitle
                color: AppColors.ink
                text: qsTr("app_update_title")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            StyledText {
                objectName: "updateDialogBody"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: VelnVpnStyles.dialogBody
                color: AppColors.inkSecondary
                text: layer.prompt.bodyText(qsTr("app_update_body"))
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { width: 1; height: ScreenScale.h(4) }
            RoundedFilledButton {
                objectName: "updateDialogUpdate"
                width: parent.width
                label: qsTr("app_update_update")
                pressAction: () => layer.prompt.update()
            }
            RoundedOutlineButton {
                objectName: "updateDialogLater"
                width: parent.width
                visible: !layer.prompt.blocked
                label: qsTr("app_update_later")
                pressAction: () => layer.prompt.later()
            }
        }
    }
}
