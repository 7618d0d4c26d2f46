import QtQuick
import QtQuick.Shapes
import Veln

// The circular indeterminate loader in the positive green: an arc that grows, shrinks and
// turns. Its box side and stroke come from the variant (radius-scaled). The animation runs
// only while the loader is visible.
Item {
    id: loader

    property int variant: LoaderVariant.Medium
    // The positive green unless a screen needs the ring in its own colour (the connection button).
    property color color: AppColors.positive
    readonly property bool running: loader.visible && loader.width > 0

    readonly property real strokeWidth: ScreenScale.r(WidgetKit.loaderStrokeWidth(variant))

    implicitWidth: ScreenScale.r(WidgetKit.loaderSize(variant))
    implicitHeight: implicitWidth

    Shape {
        id: ring
        anchors.fill: parent

        property real sweep // the animation below starts it at 30 whenever the ring shows

        ShapePath {
            strokeColor: loader.color
            strokeWidth: loader.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - loader.strokeWidth) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: ring.sweep
            }
        }

        SequentialAnimation on sweep {
            running: loader.running
            loops: Animation.Infinite
            NumberAnimation { from: 30; to: 270; duration: 666; easing.type: Easing.InOutCubic }
            NumberAnimation { from: 270; to: 30; duration: 666; easing.type: Easing.InOutCubic }
        }

        RotationAnimation on rotation {
            running: loader.running
            loops: Animation.Infinite
            from: 0
            to: 360
            duration: 1333
        }
    }
}
