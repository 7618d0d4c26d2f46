import QtQuick
import QtQuick.Controls.Basic
import Veln

// The frame of every dialog: a white rounded surface as wide as its parent less 16 design units
// on each side, padding 16 by 20, the dialog's column and a close control in the top-end
// corner. The close control runs closeAction when one is given; otherwise it closes the
// dialog without a result. A dialog that must not be closed sets closable to false, which
// removes the control. Whoever shows the dialog (RouterView) centres it, draws the scrim
// and pops the dialog's route with the result of closed(result).
Rectangle {
    id: dialog

    default property alias content: column.data
    property var closeAction: null
    property bool closable: true

    signal closed(var result)

    // Closes the dialog answering result (undefined: no answer).
    function close(result) {
        dialog.closed(result)
    }

    readonly property real edgeGap: ScreenScale.r(16)
    width: parent ? parent.width - 2 * edgeGap : implicitWidth
    height: parent ? Math.min(implicitHeight, parent.height - 2 * edgeGap) : implicitHeight
    implicitWidth: ScreenScale.designWidth - 2 * edgeGap
    implicitHeight: column.implicitHeight + 2 * ScreenScale.r(20)
    radius: ScreenScale.r(28)
    color: "white"

    // A screen reader meets the dialog as one: its controls grouped under it, announced by its
    // title (each dialog names itself).
    Accessible.role: Accessible.Dialog

    // The surface takes its own taps, so they never reach a scrim below.
    MouseArea {
        anchors.fill: parent
    }

    Column {
        id: column
        anchors.fill: parent
        anchors.leftMargin: ScreenScale.r(16)
        anchors.rightMargin: ScreenScale.r(16)
        anchors.topMargin: ScreenScale.r(20)
        anchors.bottomMargin: ScreenScale.r(20)
    }

    ToolButton {
        id: closeButton
        objectName: "dialogClose"
        visible: dialog.closable
        anchors.top: column.top
        anchors.right: column.right
        width: 48
        height: 48
        function dismiss() {
            if (typeof dialog.closeAction === "function")
                dialog.closeAction()
            else
                dialog.close(undefined)
        }
        onClicked: dismiss()
        // The cross has no text of its own; a screen reader hears what it does.
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("cancel")
        Accessible.onPressAction: if (closeButton.enabled) dismiss()
        contentItem: TintedIcon {
            source: "qrc:/assets/icons/close.svg"
            color: AppColors.ink
        }
        background: Rectangle {
            radius: width / 2
            color: AppColors.ink
            opacity: closeButton.down ? 0.12 : (closeButton.hovered ? 0.06 : 0)
        }
    }
}
