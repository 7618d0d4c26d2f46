import QtQuick
import Veln

// The resend line under the code cells: "new_code_in" with the seconds left, dimmed, while the
// countdown (ResendCountdown: 60 to 1, once a second) runs; then the green "send_new_code" link,
// whose tap asks for a new code (`resend`) and starts the countdown again.
Item {
    id: timer

    signal resend()

    readonly property alias secondsLeft: countdown.secondsLeft
    readonly property alias active: countdown.active
    readonly property string text: countdown.active ? Translator.format(qsTr("new_code_in"), [countdown.secondsLeft])
                                                    : qsTr("send_new_code")

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    ResendCountdown {
        id: countdown
        onResendRequested: timer.resend()
    }

    StyledText {
        id: label
        objectName: countdown.active ? "resendCountdown" : "resendLink"
        anchors.centerIn: parent
        textStyle: VelnVpnStyles.bodyVariant
        color: countdown.active ? AppColors.inkFaint : AppColors.positive
        text: timer.text

        Accessible.role: countdown.active ? Accessible.StaticText : Accessible.Link
        Accessible.name: timer.text
        Accessible.onPressAction: if (label.enabled) countdown.requestNewCode()

        MouseArea {
            anchors.fill: parent
            anchors.margins: -ScreenScale.r(8)
            enabled: !countdown.active
            cursorShape: countdown.active ? Qt.ArrowCursor : Qt.PointingHandCursor
            onClicked: countdown.requestNewCode()
        }
    }
}
