import QtQuick
import Veln

// While nothing is loaded: four placeholder rows laid out like server rows (a flag circle, a bar
// filling the width, a small square at the end) inside one shimmer.
ShimmerWrapper {
    id: skeleton

    Column {
        width: skeleton.width

        Repeater {
            model: 4
            Item {
                objectName: "serverSkeletonRow"
                width: skeleton.width
                height: ScreenScale.h(64)

                ShimmerBox {
                    id: circle
                    anchors.left: parent.left
                    anchors.leftMargin: ScreenScale.w(20)
                    anchors.verticalCenter: parent.verticalCenter
                    width: ScreenScale.r(28)
                    height: ScreenScale.r(28)
                    radius: width / 2
                }
                ShimmerBox {
                    anchors.left: circle.right
                    anchors.leftMargin: ScreenScale.w(14)
                    anchors.right: square.left
                    anchors.rightMargin: ScreenScale.w(24)
                    anchors.verticalCenter: parent.verticalCenter
                    height: ScreenScale.h(16)
                    radius: ScreenScale.r(4)
                }
                ShimmerBox {
                    id: square
                    anchors.right: parent.right
                    anchors.rightMargin: ScreenScale.w(20)
                    anchors.verticalCenter: parent.verticalCenter
                    width: ScreenScale.r(22)
                    height: ScreenScale.r(22)
                    radius: ScreenScale.r(4)
                }
            }
        }
    }
}
