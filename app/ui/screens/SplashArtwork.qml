import QtQuick

// What the splash shows: a title bar with the application's name and, centred, the animated
// capybara. Plain Qt Quick only, so that the application frame can show it on the very first
// frame, before the services and the routed interface exist.
Rectangle {
    color: "white"

    Rectangle {
        objectName: "splashTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: "white"

        Text {
            anchors.centerIn: parent
            text: "Veln VPN"
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: "#1F1F22"
        }
    }

    AnimatedImage {
        objectName: "splashImage"
        anchors.centerIn: parent
        source: "qrc:/assets/images/capybara_with_oranges.gif"
        playing: true
        // Frames are decoded as they are shown; keeping all sixteen decoded costs megabytes.
        cache: false
    }
}
