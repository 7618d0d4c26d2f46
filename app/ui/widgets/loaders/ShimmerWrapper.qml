import QtQuick
import Qt5Compat.GraphicalEffects
import Veln

// Paints its child through a moving highlight: the child's pixels take the colour of a
// gradient (base 0x991F1F22, highlight 0x331F1F22 at the middle stop) that sweeps from left
// to right every 1.5 seconds. The sweep runs only while the wrapper is visible, so a
// skeleton that is off screen costs nothing.
Item {
    id: wrapper

    default property alias content: holder.data
    readonly property bool running: wrapper.visible && wrapper.effects && wrapper.width > 0 && wrapper.height > 0
    property int period: 1500

    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
    implicitHeight: holder.childrenRect.height

    // The software renderer has no shader effects: the skeleton then shows without the sweep.
    property bool effects: GraphicsInfo.api !== GraphicsInfo.Software

    Item {
        id: holder
        width: wrapper.width
        height: wrapper.height
        visible: !wrapper.effects
    }

    Item {
        id: paint
        anchors.fill: parent
        visible: false
        clip: true

        Rectangle {
            anchors.fill: parent
            color: AppColors.inkMuted
        }

        Rectangle {
            id: sweep
            width: paint.width
            height: paint.height
            x: -paint.width
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: AppColors.inkMuted }
                GradientStop { position: 0.35; color: AppColors.inkMuted }
                GradientStop { position: 0.5; color: AppColors.skeleton }
                GradientStop { position: 0.65; color: AppColors.inkMuted }
                GradientStop { position: 1.0; color: AppColors.inkMuted }
            }

            NumberAnimation on x {
                running: wrapper.running
                loops: Animation.Infinite
                from: -paint.width
                to: paint.width
                duration: wrapper.period
            }
        }
    }

    OpacityMask {
        visible: wrapper.effects
        anchors.fill: parent
        source: paint
        maskSource: holder
    }
}
