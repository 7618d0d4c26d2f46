import QtQuick
import Veln

// One language: its flag and its own name (never translated). The whole row takes taps: the
// language changes, the page closes at once, and once the change is done the tray's tooltip is
// sent again, now translated from the new table. Choosing the current language still closes
// the page and refreshes the tooltip.
Item {
    id: item

    property string code
    property string displayName
    property string localeName
    property url flag
    property bool showDivider: true

    objectName: "languageItem_" + code
    implicitHeight: ScreenScale.h(56)

    function choose() {
        // Synchronous: the new table is in place when it returns.
        Translator.changeLanguageTo(item.localeName)
        // Read before the page goes: the tray service is a singleton, null in runs without a tray.
        const tray = TrayService
        Router.pop()
        if (tray)
            tray.refreshTooltip()
    }

    Accessible.role: Accessible.Button
    Accessible.name: displayName
    Accessible.focusable: true
    Accessible.onPressAction: if (item.enabled) item.choose()

    // The list keeps the keyboard focus; its current row shows it.
    FocusRing {
        shown: item.ListView.isCurrentItem && item.ListView.view !== null && item.ListView.view.activeFocus
    }

    Rectangle {
        anchors.fill: parent
        color: AppColors.ink
        opacity: touch.pressed ? 0.05 : (touch.containsMouse ? 0.025 : 0)
    }

    Image {
        id: flagImage
        anchors.left: parent.left
        anchors.leftMargin: ScreenScale.w(20)
        anchors.verticalCenter: parent.verticalCenter
        width: ScreenScale.r(32)
        height: ScreenScale.r(24)
        source: item.flag
        sourceSize.width: width * 2
        sourceSize.height: height * 2
        fillMode: Image.PreserveAspectFit
    }

    StyledText {
        anchors.left: flagImage.right
        anchors.leftMargin: ScreenScale.w(14)
        anchors.right: parent.right
        anchors.rightMargin: ScreenScale.w(20)
        anchors.verticalCenter: parent.verticalCenter
        textStyle: VelnVpnStyles.titleMedium
        color: AppColors.ink
        text: item.displayName
        // The row's side, not the name's script: Arabic and Hebrew names line up with the others.
        horizontalAlignment: Text.AlignLeft
        maximumLineCount: 1
        elide: Text.ElideRight
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppColors.divider
        visible: item.showDivider
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: item.choose()
    }
}
