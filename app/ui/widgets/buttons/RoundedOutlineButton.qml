import QtQuick
import QtQuick.Controls.Basic
import Veln

// A pill-shaped outlined button in the accent colour on a transparent background. A tap runs
// pressAction; without one the button is disabled.
Button {
    id: control

    property string label
    property var pressAction: null

    enabled: typeof pressAction === "function"
    horizontalPadding: ScreenScale.r(22)
    verticalPadding: ScreenScale.r(16)

    onClicked: control.pressAction()
    // Qt 6.4's accessibility press action does not emit clicked on its own.
    Accessible.name: control.label
    Accessible.onPressAction: if (control.enabled) control.clicked()

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: ScreenScale.r(30)
        color: control.down ? ColorAdjust.withOpacity(AppColors.accent, 0.12)
                            : (control.hovered ? ColorAdjust.withOpacity(AppColors.accent, 0.04) : "transparent")
        border.width: ScreenScale.w(1)
        border.color: control.enabled ? AppColors.accent : "#1F1F1F22"
    }

    contentItem: ButtonLabel {
        text: control.label
        color: control.enabled ? AppColors.accent : "#611F1F22"
    }
}
