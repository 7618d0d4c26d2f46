import QtQuick
import QtQuick.Controls.Basic
import Veln

// A single-line text field with a rounded light grey outline in every state and no fill, text in
// bodyVariant and the hint in the same style, dimmed. `changed(text)` on every edit, `submitted
// (text)` on Return (the field itself does nothing more on Return).
TextField {
    id: field

    property string hintText
    // "email", "oneTimeCode", ...: the kind of text asked for; sets the keyboard hints.
    property string autofillHint

    signal changed(string text)
    signal submitted(string text)

    implicitHeight: ScreenScale.h(56)
    leftPadding: ScreenScale.w(16)
    rightPadding: ScreenScale.w(16)
    font: VelnVpnStyles.bodyVariant.font(ScreenScale.scaleText)
    color: AppColors.ink
    placeholderText: field.hintText
    placeholderTextColor: AppColors.inkFaint
    selectByMouse: true
    inputMethodHints: field.autofillHint === "email" ? (Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText)
                                                     : Qt.ImhNone

    background: Rectangle {
        radius: ScreenScale.r(12)
        color: "transparent"
        border.width: 1
        border.color: AppColors.border
    }

    onTextEdited: field.changed(field.text)
    onAccepted: field.submitted(field.text)

    Accessible.role: Accessible.EditableText
    Accessible.name: field.hintText
}
