import QtQuick
import QtQuick.Controls.Basic
import Veln

// The frame of every dialog: a white rounded surface 16 design units from every edge of the
// area it fills, padding 16 by 20, the dialog's column and a close control in the top-end
// corner. The close control runs closeAction when one is given; otherwise it closes the
// dialog without a result. Whoever shows the dialog (the router) listens to closed(result),
// draws the barrier behind it and decides whether a tap outside closes it.
Item {
    id: dialog

    default property alias content: column.data
    property var closeAction: null
    readonly property alias surface: surface

    signal closed(var result)

    // Closes the dialog answering result (undefined: no answer).
    function close(result) {
        dialog.closed(result)
    }

    anchors.fill: parent

    Rectangle {
        id: surface
        objectName: "dialogSurface"
        anchors.centerIn: parent
        width: parent.width - 2 * ScreenScale.r(16)
        height: Math.min(column.implicitHeight + 2 * ScreenScale.r(20), parent.height - 2 * ScreenScale.r(16))
        radius: ScreenScale.r(28)
        color: "white"

        // The surface takes its own taps, so they never reach a barrier below.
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
            anchors.top: column.top
            anchors.right: column.right
            width: 48
            height: 48
            onClicked: {
                if (typeof dialog.closeAction === "function")
                    dialog.closeAction()
                else
                    dialog.close(undefined)
            }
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
}
