import QtQuick
import Veln

// The sign-in screens' busy layer: the dim layer with the loader over the whole screen, taking
// every tap, while UserProvider is loading. While a Google sign-in waits for the browser it also
// offers "cancel", which ends the wait as a cancelled sign-in (no notice): on the desktop a user
// who closed the browser tab would otherwise sit here until the sign-in times out.
BusyOverlay {
    id: overlay
    objectName: "signInBusyOverlay"

    visible: UserProvider.isLoading

    Accessible.role: Accessible.StatusBar
    Accessible.name: qsTr("processing")

    Rectangle {
        id: cancel
        objectName: "cancelGoogleSignIn"
        visible: UserProvider.isGoogleSignInWaiting
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.verticalCenter
        anchors.topMargin: ScreenScale.h(56)
        width: Math.max(ScreenScale.w(140), cancelLabel.implicitWidth + 2 * ScreenScale.w(24))
        height: ScreenScale.h(48)
        radius: height / 2
        color: cancelMouse.pressed ? ColorAdjust.withOpacity(AppColors.white, 0.85) : AppColors.white

        function press() { UserProvider.cancelGoogleLogin() }

        activeFocusOnTab: true
        Keys.onSpacePressed: cancel.press()
        Keys.onReturnPressed: cancel.press()
        Accessible.role: Accessible.Button
        Accessible.name: cancelLabel.text
        Accessible.focusable: true
        Accessible.onPressAction: if (cancel.enabled) cancel.press()

        ButtonLabel {
            id: cancelLabel
            anchors.centerIn: parent
            color: AppColors.ink
            text: qsTr("cancel")
        }

        MouseArea {
            id: cancelMouse
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: cancel.press()
        }
    }
}
