import QtQuick
import Veln

// One item of the tab bar: its icon above its label, in the accent colour when selected and the
// muted ink otherwise. The icon and the label are one tap target, empty parts included. A
// highlighted item (the share action) sits on a light grey rounded background.
Item {
    id: item

    // {labelKey, label (its translation), assetPath, isHighlighted, type, isAction}
    property var data_: ({})
    property bool selected: false
    signal tapped()

    readonly property color tint: selected ? AppColors.accent : AppColors.inkMuted
    readonly property string label: data_.label !== undefined ? data_.label : ""

    Accessible.role: data_.isAction ? Accessible.Button : Accessible.PageTab
    Accessible.name: label
    Accessible.checkable: !data_.isAction
    Accessible.checked: selected
    Accessible.focusable: true
    Accessible.onPressAction: if (item.enabled) item.tapped()

    // Tab reaches it; Space, Return and Enter do what a click does.
    activeFocusOnTab: true
    Keys.onSpacePressed: item.tapped()
    Keys.onReturnPressed: item.tapped()
    Keys.onEnterPressed: item.tapped()
    FocusRing { }

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: ScreenScale.w(4)
        anchors.rightMargin: ScreenScale.w(4)
        radius: ScreenScale.r(24)
        color: item.data_.isHighlighted ? AppColors.mutedSurface : "transparent"
        border.width: item.data_.isHighlighted ? 1 : 0
        border.color: AppColors.divider
    }

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: ScreenScale.w(4)
        anchors.rightMargin: ScreenScale.w(4)
        radius: ScreenScale.r(24)
        color: AppColors.ink
        opacity: touch.pressed ? 0.06 : 0
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - ScreenScale.w(8)
        spacing: ScreenScale.h(2)

        Item {
            width: parent.width
            height: ScreenScale.r(24)
            TintedIcon {
                anchors.centerIn: parent
                width: ScreenScale.r(24)
                height: ScreenScale.r(24)
                visible: item.data_.type === TabBarItemType.Svg
                source: item.data_.type === TabBarItemType.Svg ? item.data_.assetPath : ""
                color: item.tint
            }
            Image {
                anchors.centerIn: parent
                width: ScreenScale.r(24)
                height: ScreenScale.r(24)
                visible: item.data_.type === TabBarItemType.Image
                source: item.data_.type === TabBarItemType.Image ? item.data_.assetPath : ""
            }
        }

        StyledText {
            objectName: "tabBarLabel"
            width: parent.width
            textStyle: VelnVpnStyles.tabBarItem
            color: item.tint
            text: item.label
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: item.tapped()
    }
}
