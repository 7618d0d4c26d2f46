import QtQuick
import QtQuick.Controls.Basic
import Veln

// A pill-shaped filled button. A tap runs pressAction; without one the button is disabled
// and drawn in the disabled colours. The default padding (22 by 16, radius-scaled) is
// replaced by setting horizontalPadding/verticalPadding (or single sides).
Button {
    id: control

    property string label
    property var pressAction: null
    property int variant: RoundButtonVariant.Primary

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
        color: control.enabled ? WidgetKit.roundButtonColor(control.variant) : "#1F1F1F22"

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: control.down ? 0.16 : (control.hovered ? 0.08 : 0)
        }
    }

    contentItem: ButtonLabel {
        text: control.label
        color: control.enabled ? "white" : "#611F1F22"
    }
}
