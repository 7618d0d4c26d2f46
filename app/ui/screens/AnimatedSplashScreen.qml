import QtQuick
import Veln

// The first page: a title bar with the application's name and, centred, the animated capybara.
// Two seconds after it is shown it asks the onboarding flow where to go; a splash that is gone
// by then never navigates (the timer dies with it).
Rectangle {
    id: splash
    objectName: "animatedSplashScreen"
    color: "white"

    // Emitted once, two seconds (of the application's clock) after the splash was created.
    signal delayElapsed()

    // The timer below lives and dies with this page, so a splash that is gone never gets here.
    onDelayElapsed: OnboardingProvider.navigateFromSplashFromQml()

    Rectangle {
        id: titleBar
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
    }

    ClockTimer {
        interval: 2000
        running: true
        onTriggered: splash.delayElapsed()
    }
}
