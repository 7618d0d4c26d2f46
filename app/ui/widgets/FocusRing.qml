import QtQuick
import Veln

// The keyboard focus made visible on a custom control: a 2-unit ink outline on the control's
// shape. Only the keyboard gives these controls focus (a click acts without taking it), so the
// ring shows exactly when a keyboard user is on the control. A list row sets `shown` itself (the
// list holds the focus, the row is its current one).
Rectangle {
    objectName: "focusRing"
    property bool shown: parent ? parent.activeFocus : false

    anchors.fill: parent
    z: 1
    radius: parent && parent.radius !== undefined ? parent.radius : 0
    color: "transparent"
    border.width: 2
    border.color: AppColors.ink
    visible: shown
}
