import QtQuick
import Veln

// LogoutDialog over a page, behind the barrier the router draws.
Item {
    LayoutMirroring.enabled: Translator.rightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle { anchors.fill: parent; color: AppTheme.pageBackground }
    Rectangle { anchors.fill: parent; color: "#80000000" }

    LogoutDialog {
        anchors.centerIn: parent
    }
}
