import QtQuick
import Veln

// Sign-in: the capybara with its letter, the welcome title, the e-mail field (focused when the
// screen opens; Return does not submit), continue (enabled from one character), "or sign in
// with" and the Google button. UserProvider does the work and shows every failure notice; the
// busy layer blocks the screen while it runs.
Rectangle {
    id: screen
    objectName: "loginScreen"
    color: AppTheme.pageBackground

    // Outlives the screen in the closures below: an answer that arrives after the screen is
    // gone finds it unmounted and does nothing.
    property var _life: ({ "mounted": true })
    Component.onDestruction: screen._life.mounted = false

    readonly property string email: emailField.text

    function loginWithEmail(email) {
        const life = screen._life
        UserProvider.startLoginWithEmail(email).then(ok => {
            if (ok && life.mounted)
                Router.pushNamed("verify-code", {"email": email})
        })
    }

    function loginWithSocialMedia() {
        const life = screen._life
        UserProvider.startGoogleLogin().then(ok => {
            if (ok && life.mounted)
                Router.go("/main")
        })
    }

    Component.onCompleted: emailField.forceActiveFocus()

    Flickable {
        id: scroll
        anchors.fill: parent
        // Under the busy layer nothing takes input: no key, no Tab stop, no screen reader press.
        enabled: !UserProvider.isLoading
        contentHeight: Math.max(height, content.height)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // A click outside the field takes the keyboard focus away from it. Inside the Flickable,
        // beneath the content: a MouseArea under the Flickable never sees the click, which the
        // Flickable takes.
        MouseArea {
            objectName: "loginBackground"
            width: scroll.width
            height: scroll.contentHeight
            onClicked: screen.forceActiveFocus()
        }

        Column {
            id: content
            x: ScreenScale.w(24)
            y: Math.max(0, (scroll.height - height) / 2)
            width: scroll.width - 2 * ScreenScale.w(24)
            topPadding: ScreenScale.h(24)
            bottomPadding: ScreenScale.h(24)
            spacing: ScreenScale.h(16)

            Image {
                objectName: "loginImage"
                anchors.horizontalCenter: parent.horizontalCenter
                width: ScreenScale.w(250)
                height: width * 190 / 250
                source: "qrc:/assets/images/capybara_login.png"
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }

            StyledText {
                objectName: "loginTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: VelnVpnStyles.titleLarge
                color: AppColors.ink
                text: Translator.format(qsTr("welcome_to_app"), {"app_name": "Veln VPN"})
                bottomPadding: ScreenScale.h(8)
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            InputField {
                id: emailField
                objectName: "emailField"
                width: parent.width
                hintText: qsTr("email_input_hint")
                autofillHint: "email"
            }

            RoundedFilledButton {
                objectName: "continueButton"
                width: parent.width
                label: qsTr("continue_button")
                pressAction: CodeEntry.canSubmitEmail(emailField.text) && !UserProvider.isLoading
                             ? (() => screen.loginWithEmail(emailField.text)) : null
            }

            Row {
                objectName: "signInSeparator"
                width: parent.width
                spacing: ScreenScale.w(12)
                topPadding: ScreenScale.h(8)
                bottomPadding: ScreenScale.h(8)

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: (parent.width - separatorText.width - 2 * parent.spacing) / 2
                    height: 1
                    color: AppColors.divider
                }
                StyledText {
                    id: separatorText
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: VelnVpnStyles.subtitleText
                    color: AppColors.inkMuted
                    text: qsTr("sign_in_with")
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: (parent.width - separatorText.width - 2 * parent.spacing) / 2
                    height: 1
                    color: AppColors.divider
                }
            }

            SignInButton {
                objectName: "googleButton"
                width: parent.width
                variant: "google"
                pressAction: UserProvider.isLoading ? null : (() => screen.loginWithSocialMedia())
            }
        }
    }

    SignInBusyOverlay { }
}
