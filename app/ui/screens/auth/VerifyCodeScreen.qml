import QtQuick
import Veln

// Code verification: the six code cells, the resend countdown and continue (enabled at six
// characters; typing the sixth does not submit). Back returns to sign-in with the address still
// typed there.
AppPage {
    id: screen
    objectName: "verifyCodeScreen"

    // The address the code was sent to (the route's "email" query parameter; empty when absent).
    required property string email

    property var _life: ({ "mounted": true })
    Component.onDestruction: screen._life.mounted = false

    readonly property string code: codeInput.text

    function verifyCode(email) {
        const life = screen._life
        UserProvider.startVerifyCode(codeInput.text, email).then(ok => {
            if (ok && life.mounted)
                Router.go("/main")
        })
    }

    function sendNewCode(email) {
        UserProvider.startResendVerificationCode(email)
    }

    background: Rectangle { color: AppColors.nearWhite }

    header: AppBar {
        // Under the busy layer nothing takes input: no key, no Tab stop, no screen reader press.
        enabled: !UserProvider.isLoading
        title: qsTr("verify_code_title")
        backAction: () => Router.pop()
    }

    Component.onCompleted: codeInput.focusInput()

    MouseArea {
        anchors.fill: parent
        onClicked: screen.forceActiveFocus()
    }

    Column {
        id: content
        anchors.top: parent.top
        anchors.topMargin: ScreenScale.h(32)
        x: ScreenScale.w(24)
        width: parent.width - 2 * ScreenScale.w(24)
        spacing: ScreenScale.h(16)

        StyledText {
            objectName: "verifySubtitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: VelnVpnStyles.dialogTitle
            color: AppColors.ink
            text: qsTr("verify_code_subtitle")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        StyledText {
            objectName: "verifyDescription"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: VelnVpnStyles.dialogBody
            color: AppColors.inkSecondary
            text: qsTr("verify_code_description")
            bottomPadding: ScreenScale.h(16)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        CodeInput {
            id: codeInput
            objectName: "codeInput"
            width: parent.width
            accessibleName: qsTr("verify_code_title")
        }

        ResendCodeTimer {
            objectName: "resendTimer"
            anchors.horizontalCenter: parent.horizontalCenter
            onResend: screen.sendNewCode(screen.email)
        }
    }

    RoundedFilledButton {
        objectName: "verifyButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: ScreenScale.w(24)
        anchors.rightMargin: ScreenScale.w(24)
        anchors.bottomMargin: ScreenScale.h(32)
        label: qsTr("continue_button")
        pressAction: CodeEntry.isComplete(codeInput.text) && !UserProvider.isLoading
                     ? (() => screen.verifyCode(screen.email)) : null
    }

    Binding {
        target: screen.contentItem
        property: "enabled"
        value: !UserProvider.isLoading
    }

    SignInBusyOverlay {
        // Over the app bar too.
        parent: screen
        anchors.fill: parent
        z: 10
    }
}
