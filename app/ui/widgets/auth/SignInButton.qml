import QtQuick
import QtQuick.Controls.Basic
import Veln

// A flat, rounded, light grey sign-in button across the available width: the provider's icon and
// its label in bodyVariant. Without pressAction it is disabled. The one variant in use is
// "google".
Button {
    id: control

    property string variant: "google"
    property var pressAction: null

    readonly property string label: qsTr("google_sign_in")

    enabled: typeof pressAction === "function"
    implicitHeight: ScreenScale.h(56)
    padding: ScreenScale.r(12)

    onClicked: control.pressAction()
    // Qt 6.4's accessibility press does not emit clicked on its own.
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Accessible.name: control.label

    background: Rectangle {
        radius: ScreenScale.r(30)
        color: control.down ? ColorAdjust.withOpacity(AppColors.border, 0.6)
                            : (control.hovered ? ColorAdjust.withOpacity(AppColors.border, 0.3) : AppColors.white)
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? AppColors.ink : AppColors.border
    }

    // No id inside: an id would make the deferred contentItem immediate.
    contentItem: Item {
        implicitHeight: children[0].implicitHeight
        Row {
            anchors.centerIn: parent
            spacing: ScreenScale.w(12)
            opacity: control.enabled ? 1 : 0.38

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: ScreenScale.r(24)
                height: width
                sourceSize.width: width * 2
                sourceSize.height: height * 2
                source: "qrc:/assets/icons/google.svg"
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                textStyle: VelnVpnStyles.bodyVariant
                color: AppColors.ink
                text: control.label
            }
        }
    }
}
