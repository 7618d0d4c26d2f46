import QtQuick
import Veln

// The language list as its route shows it (it needs no provider to be drawn).
Item {
    LayoutMirroring.enabled: Translator.rightToLeft
    LayoutMirroring.childrenInherit: true

    ChooseLanguageScreen {
        anchors.fill: parent
    }
}
