import QtQuick
import Veln

// A row of the account menu that turns a setting on and off: icon, title, and a switch at the
// end. The whole row toggles it (click, Space, Return, a screen reader's press); `checked` comes
// from C++ and `toggleAction(on)` asks C++ to change it, so the row shows what is in effect.
Item {
    id: item

    property url iconPath
    property string title
    property bool checked: false
    property var toggleAction: null
    property bool showDivider: true

    function toggle() {
        if (typeof toggleAction === "function")
            toggleAction(!item.checked)
    }

    implicitHeight: ScreenScale.h(56)

    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.focusable: true
    Accessible.onPressAction: if (item.enabled) item.toggle()
    Accessible.onToggleAction: if (item.enabled) item.toggle()

    activeFocusOnTab: true
    Keys.onSpacePressed: item.toggle()
    Keys.onReturnPressed: item.toggle()
    Keys.onEnterPressed: item.toggle()
    FocusRing { }

    Rectangle {
        anchors.fill: parent
        radius: ScreenScale.r(12)
        color: AppColors.ink
        opacity: touch.pressed ? 0.05 : (touch.containsMouse ? 0.025 : 0)
    }

    TintedIcon {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: ScreenScale.w(12)
        anchors.verticalCenter: parent.verticalCenter
        width: ScreenScale.r(24)
        height: ScreenScale.r(24)
        source: item.iconPath
        color: AppColors.ink
    }

    StyledText {
        anchors.left: icon.right
        anchors.leftMargin: ScreenScale.w(14)
        anchors.right: track.left
        anchors.rightMargin: ScreenScale.w(12)
        anchors.verticalCenter: parent.verticalCenter
        textStyle: VelnVpnStyles.menuItemTitle
        color: AppColors.ink
        text: item.title
        maximumLineCount: 2
        wrapMode: Text.WordWrap
        elide: Text.ElideRight
    }

    // The switch: a track filled with the accent colour when on, its knob at the end side.
    Rectangle {
        id: track
        objectName: "switchTrack"
        anchors.right: parent.right
        anchors.rightMargin: ScreenScale.w(12)
        anchors.verticalCenter: parent.verticalCenter
        width: ScreenScale.r(44)
        height: ScreenScale.r(26)
        radius: height / 2
        color: item.checked ? AppColors.accent : AppColors.divider
        Behavior on color { ColorAnimation { duration: 120 } }

        Rectangle {
            readonly property real inset: ScreenScale.r(3)
            width: parent.height - 2 * inset
            height: width
            radius: width / 2
            y: inset
            x: (item.checked !== item.LayoutMirroring.enabled) ? parent.width - width - inset : inset
            color: "white"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: ScreenScale.w(12)
        anchors.rightMargin: ScreenScale.w(12)
        height: 1
        color: AppColors.divider
        visible: item.showDivider
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: item.toggle()
    }
}
