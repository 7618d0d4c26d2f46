import QtQuick
import Veln

// DeleteAccountDialog over a page, behind the barrier the router draws.
Item {
    LayoutMirroring.enabled: Translator.rightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle { anchors.fill: parent; color: AppTheme.pageBackground }
    Rectangle { anchors.fill: parent; color: "#80000000" }

    DeleteAccountDialog {
        anchors.centerIn: parent
    }
}
