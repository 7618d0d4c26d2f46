import QtQuick
import QtQuick.Controls.Basic
import Veln

// A text button of the theme: the full available width × 36 design units (height-scaled),
// with no tap area beyond the button. Without pressAction it is disabled.
Button {
    id: control

    property string label
    property var pressAction: null
    property var textStyle: VelnVpnStyles.bodyVariant
    property color textColor: AppColors.ink

    enabled: typeof pressAction === "function"
    width: parent ? parent.width : implicitWidth
    height: ScreenScale.h(AppTheme.textButtonHeight)
    padding: 0
    flat: true

    onClicked: control.pressAction()
    // Qt 6.4's accessibility press action does not emit clicked on its own.
    Accessible.name: control.label
    Accessible.onPressAction: if (control.enabled) control.clicked()

    background: Rectangle {
        color: control.down ? ColorAdjust.withOpacity(control.textColor, 0.08) : "transparent"
    }
    contentItem: StyledText {
        textStyle: control.textStyle
        text: control.label
        color: control.enabled ? control.textColor : ColorAdjust.withOpacity(AppColors.ink, 0.38)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
