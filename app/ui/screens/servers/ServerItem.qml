import QtQuick
import Veln

// One server row: flag, name, and at the end a green check mark for the server in use or the
// ping indicator for any other (the model's measured round trip, -1 unknown). The selected row
// has a light green background and does nothing when tapped; any other row hands its server to
// the connection controller and closes the list.
Rectangle {
    id: row

    required property int index
    // The role "id" cannot be a property name; it is read through the row's model object.
    required property var model
    required property string name
    required property string flag
    required property bool status
    required property bool selected
    // Measured round trip in ms, -1 unknown (ServerListModel, refreshed while the row is shown).
    required property int ping
    property bool showDivider: true

    readonly property var serverId: model.id

    objectName: "serverItem_" + serverId
    implicitHeight: ScreenScale.h(64)
    color: selected ? AppColors.positiveSurface : AppColors.white

    function choose() {
        if (selected)
            return
        VpnProvider.startChangeServer(row.serverId)
        Router.pop()
    }

    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.description: selected ? "" : indicator.Accessible.name
    Accessible.focusable: true
    Accessible.onPressAction: if (row.enabled) row.choose()

    // The list keeps the keyboard focus; its current row shows it.
    FocusRing {
        shown: row.ListView.isCurrentItem && row.ListView.view !== null && row.ListView.view.activeFocus
    }

    Rectangle {
        anchors.fill: parent
        color: AppColors.ink
        opacity: touch.pressed && !row.selected ? 0.05 : 0
    }

    NetworkImage {
        id: flagImage
        anchors.left: parent.left
        anchors.leftMargin: ScreenScale.w(20)
        anchors.verticalCenter: parent.verticalCenter
        width: ScreenScale.r(32)
        height: ScreenScale.r(24)
        source: row.flag
    }

    StyledText {
        objectName: "serverItemName"
        anchors.left: flagImage.right
        anchors.leftMargin: ScreenScale.w(14)
        anchors.right: mark.left
        anchors.rightMargin: ScreenScale.w(12)
        anchors.verticalCenter: parent.verticalCenter
        textStyle: VelnVpnStyles.titleMedium
        color: AppColors.ink
        text: row.name
        // The row's side (mirrored right to left), whatever the script of the name.
        horizontalAlignment: Text.AlignLeft
        maximumLineCount: 1
        elide: Text.ElideRight
    }

    Item {
        id: mark
        anchors.right: parent.right
        anchors.rightMargin: ScreenScale.w(20)
        anchors.verticalCenter: parent.verticalCenter
        width: ScreenScale.r(24)
        height: ScreenScale.r(24)

        TintedIcon {
            objectName: "serverItemCheck"
            anchors.fill: parent
            visible: row.selected
            source: "qrc:/assets/icons/check_mark.svg"
            color: AppColors.positive
        }

        AvailabilityIndicator {
            id: indicator
            anchors.fill: parent
            visible: !row.selected
            ping: row.ping
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppColors.divider
        visible: row.showDivider
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        cursorShape: row.selected ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: row.choose()
    }
}
