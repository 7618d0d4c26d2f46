import QtQuick
import Veln

// What the splash shows: a title bar with the application's name in the app bar's title style
// and, centred, the animated capybara, on the splash's near-white page. The launch frame shows
// the same, painted as one picture (LaunchPicture, whose tests compare the two): keep them alike.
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
