import QtQuick
import Veln

// A row of the account menu with an on/off switch: icon, title, and the switch at the end
// (at the start right to left). The whole row toggles; a screen reader finds a checkable
// control named by its title, checked when on, and its press or toggle action flips it.
Item {
    id: item

    property url iconPath
    property string title
    property bool checked: false
    property bool showDivider: true
    // Runs with the value asked for; the owner decides what `checked` then shows.
    signal toggled(bool wanted)

    function toggle() {
        if (item.enabled)
            item.toggled(!item.checked)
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

    // The switch: a rounded track, filled when on, with its knob at the end the value names.
    Rectangle {
        id: track
        objectName: "switchTrack"
        anchors.right: parent.right
        anchors.rightMargin: ScreenScale.w(12)
        anchors.verticalCenter: parent.verticalCenter
        width: ScreenScale.r(44)
        height: ScreenScale.r(26)
        radius: height / 2
        color: item.checked ? AppColors.positive : AppColors.border

        Rectangle {
            width: parent.height - ScreenScale.r(6)
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: (item.checked !== item.LayoutMirroring.enabled) ? parent.width - width - ScreenScale.r(3) : ScreenScale.r(3)
            color: AppColors.white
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
