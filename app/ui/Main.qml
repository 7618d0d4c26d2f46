import QtQuick

// The application frame: a dark backdrop filling the window and, centred on it, the fixed
// 390 × 844 design frame with rounded corners in which the whole interface is drawn.
Item {
    id: root
    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: "#111111"
    }

    Item {
        id: frame
        objectName: "designFrame"
        width: 390
        height: 844
        anchors.centerIn: parent
        clip: true

        Rectangle {
            anchors.fill: parent
            color: "white"
        }

        RouterView {
            objectName: "routerView"
            anchors.fill: parent
        }
    }

    // Rounded corners without an offscreen layer: a border in the backdrop colour whose inner
    // edge has radius 16 covers the frame's corners (the backdrop is a flat colour).
    Rectangle {
        readonly property int cover: 24
        anchors.centerIn: frame
        width: frame.width + 2 * cover
        height: frame.height + 2 * cover
        radius: 16 + cover
        color: "transparent"
        border.width: cover
        border.color: "#111111"
        antialiasing: true
    }
}
