import QtQuick
import Veln

// The eighteen interface languages at "/main/choose_language", in their declared order, each
// with its flag and its own name; the current one is not marked. Choosing one switches the
// language, closes the page at once and brings the tray tooltip into the new language.
AppPage {
    id: screen
    objectName: "chooseLanguageScreen"

    header: AppBar {
        title: qsTr("choose_language")
        backAction: () => Router.pop()
    }

    ListView {
        id: list
        objectName: "languageList"
        anchors.fill: parent
        clip: true
        model: Translator.languages
        boundsBehavior: Flickable.StopAtBounds
        // Tab to the list, arrow keys to move, Space, Return or Enter to choose.
        activeFocusOnTab: true
        Keys.onSpacePressed: if (currentItem) currentItem.choose()
        Keys.onReturnPressed: if (currentItem) currentItem.choose()
        Keys.onEnterPressed: if (currentItem) currentItem.choose()

        delegate: LanguageItem {
            required property var modelData
            required property int index
            width: list.width
            code: modelData.code
            displayName: modelData.displayName
            localeName: modelData.localeName
            flag: modelData.flag
            showDivider: index < list.count - 1
        }
    }
}
