import QtQuick
import Veln

// What the splash shows: a title bar with the application's name in the app bar's title style
// and, centred, the animated capybara, on the splash's near-white page. Plain Qt Quick only,
// so that the application frame can show it on the very first frame, before the services and
// the routed interface (Qt Quick Controls) exist.
Rectangle {
    color: AppColors.nearWhite

    Item {
        objectName: "splashTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56

        StyledText {
            anchors.centerIn: parent
            textStyle: AppTheme.appBarTitleStyle
            text: "Veln VPN"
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
