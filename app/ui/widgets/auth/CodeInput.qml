import QtQuick
import Veln

// Six bordered cells in a centred row showing the typed characters in titleLarge. One text input
// behind them takes the keys: at most six characters and no filter (the number keyboard is only
// asked for); a paste fills the cells with the copied code, white space dropped. Return does
// nothing here: the user presses continue. A focused cell looks like the others.
Item {
    id: codeInput

    property alias text: input.text
    readonly property int length: CodeEntry.length
    property string accessibleName

    signal changed(string text)

    function focusInput() { input.forceActiveFocus() }

    implicitWidth: cells.implicitWidth
    implicitHeight: cells.implicitHeight

    Row {
        id: cells
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: ScreenScale.w(8)
        // The cells read left to right in every language, as codes do.
        LayoutMirroring.enabled: false

        Repeater {
            model: codeInput.length
            Rectangle {
                required property int index
                objectName: "codeCell" + index
                width: ScreenScale.w(48)
                height: ScreenScale.h(56)
                radius: ScreenScale.r(12)
                color: AppColors.white
                border.width: 1
                border.color: AppColors.border

                StyledText {
                    anchors.centerIn: parent
                    textStyle: VelnVpnStyles.titleLarge
                    color: AppColors.ink
                    text: input.text.charAt(parent.index)
                }
            }
        }
    }

    TextInput {
        id: input
        objectName: "codeField"
        anchors.fill: cells
        // Drawn by the cells, so its own glyphs, selection and cursor are transparent. It stays
        // at full opacity: an item at opacity 0 is invisible to the accessibility tree, and a
        // screen reader must find the field.
        color: "transparent"
        selectionColor: "transparent"
        selectedTextColor: "transparent"
        maximumLength: codeInput.length
        cursorVisible: false
        inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        activeFocusOnTab: true
        onTextEdited: codeInput.changed(input.text)

        Keys.onReturnPressed: event => { event.accepted = true }
        Keys.onEnterPressed: event => { event.accepted = true }
        Keys.onPressed: event => {
            if (event.matches(StandardKey.Paste)) {
                input.text = CodeEntry.fromPaste(CodeEntry.clipboardText())
                input.cursorPosition = input.text.length
                codeInput.changed(input.text)
                event.accepted = true
            }
        }

        Accessible.role: Accessible.EditableText
        Accessible.name: codeInput.accessibleName
    }

    MouseArea {
        anchors.fill: cells
        cursorShape: Qt.IBeamCursor
        onClicked: input.forceActiveFocus()
    }
}
