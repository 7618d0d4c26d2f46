import QtQuick
import QtQuick.Controls.Basic
import Veln

// The flat app bar of the theme: transparent, no shadow, centred title in titleMedium, and
// an optional back control in the main ink. Set backAction to show the back control.
ToolBar {
    id: bar

    property string title
    property var backAction: null

    implicitHeight: 56
    padding: 0

    background: Rectangle {
        color: AppTheme.appBarBackground
    }

    ToolButton {
        id: back
        objectName: "appBarBack"
        visible: typeof bar.backAction === "function"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        onClicked: bar.backAction()
        Accessible.name: qsTr("back")
        Accessible.onPressAction: if (back.enabled) back.clicked()
        contentItem: TintedIcon {
            source: "qrc:/assets/icons/back.svg"
            color: AppTheme.appBarForeground
            // The chevron points to where the user came from, also right to left.
            mirror: back.mirrored
        }
        background: Item { }
    }

    StyledText {
        objectName: "appBarTitle"
        anchors.centerIn: parent
        width: parent.width - 2 * 56
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textStyle: AppTheme.appBarTitleStyle
        text: bar.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
