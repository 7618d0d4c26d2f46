import QtQuick
import Veln

// An image loaded over the network through the image cache (a server's flag, the user's photo).
// While it loads, and when it cannot be loaded, a muted rounded box stands in its place, or the
// `fallback` image when one is given.
Item {
    id: box

    property url source
    property url fallback
    property real radius: ScreenScale.r(3)
    readonly property bool loaded: image.status === Image.Ready

    Rectangle {
        anchors.fill: parent
        radius: box.radius
        color: AppColors.mutedSurface
        border.width: 1
        border.color: AppColors.divider
        visible: !box.loaded && box.fallback.toString() === ""
    }

    Image {
        id: image
        anchors.fill: parent
        source: box.source
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: box.width * 2
        sourceSize.height: box.height * 2
        smooth: true
        visible: box.loaded
    }

    Image {
        anchors.fill: parent
        source: box.fallback
        visible: !box.loaded && box.fallback.toString() !== ""
        sourceSize.width: box.width * 2
        sourceSize.height: box.height * 2
        smooth: true
    }
}
