import QtQuick
import Veln

// A row of the account menu: icon, title taking the remaining width, and optionally an arrow
// (mirrored right to left). The whole row, empty space included, runs tapAction (QML keeps names
// beginning with "on" for signal handlers); a thin light grey line under it when showDivider is
// set.
Item {
    id: item

    property url iconPath
    property string title
    property var tapAction: null
    property bool showDivider: true
    property bool showArrow: false

    function tap() {
        if (typeof tapAction === "function")
            tapAction()
    }

    implicitHeight: ScreenScale.h(56)

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.focusable: true
    Accessible.onPressAction: if (item.enabled) item.tap()

    // Tab reaches it; Space, Return and Enter do what a click does.
    activeFocusOnTab: true
    Keys.onSpacePressed: item.tap()
    Keys.onReturnPressed: item.tap()
    Keys.onEnterPressed: item.tap()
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
        anchors.right: arrow.visible ? arrow.left : parent.right
        anchors.rightMargin: ScreenScale.w(12)
        anchors.verticalCenter: parent.verticalCenter
        textStyle: VelnVpnStyles.menuItemTitle
        color: AppColors.ink
        text: item.title
        maximumLineCount: 1
        elide: Text.ElideRight
    }

    TintedIcon {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: ScreenScale.w(8)
        anchors.verticalCenter: parent.verticalCenter
        width: ScreenScale.r(20)
        height: ScreenScale.r(20)
        visible: item.showArrow
        source: "qrc:/assets/icons/arrow_right.svg"
        color: AppColors.inkMuted
        mirror: item.LayoutMirroring.enabled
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
        onClicked: item.tap()
    }
}
