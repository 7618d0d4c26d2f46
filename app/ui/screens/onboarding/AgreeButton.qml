import QtQuick
import QtQuick.Shapes
import Veln

// The privacy notice's full-width green pill. Idle it reads "agree_and_continue"; while the
// agreement is processed it shows a small white spinner and "processing" on the same green at
// 70 % and takes no taps (nor presses from assistive technology).
Rectangle {
    id: button

    property bool processing: false
    signal activated()

    readonly property string label: button.processing ? qsTr("processing") : qsTr("agree_and_continue")

    function press() {
        if (!button.processing)
            button.activated()
    }

    implicitHeight: ScreenScale.h(56)
    radius: height / 2
    color: button.processing ? ColorAdjust.withOpacity(AppColors.positive, 0.7) : AppColors.positive

    activeFocusOnTab: true
    Keys.onSpacePressed: button.press()
    Keys.onReturnPressed: button.press()

    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.focusable: true
    Accessible.onPressAction: if (button.enabled) button.press()

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "white"
        opacity: mouse.pressed ? 0.16 : (mouse.containsMouse && !button.processing ? 0.08 : 0)
        border.width: button.activeFocus ? 2 : 0
        border.color: AppColors.ink
    }

    Row {
        anchors.centerIn: parent
        spacing: ScreenScale.w(10)

        Shape {
            id: spinner
            objectName: "agreeSpinner"
            visible: button.processing
            anchors.verticalCenter: parent.verticalCenter
            width: ScreenScale.r(18)
            height: width
            ShapePath {
                strokeColor: "white"
                strokeWidth: ScreenScale.r(2)
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: spinner.width / 2
                    centerY: spinner.height / 2
                    radiusX: spinner.width / 2 - ScreenScale.r(1)
                    radiusY: radiusX
                    startAngle: 0
                    sweepAngle: 270
                }
            }
            RotationAnimation on rotation {
                running: spinner.visible
                loops: Animation.Infinite
                from: 0
                to: 360
                duration: 900
            }
        }

        ButtonLabel {
            objectName: "agreeLabel"
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            text: button.label
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: !button.processing
        cursorShape: button.processing ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: button.press()
    }
}
