import QtQuick
import QtQuick.Layouts
import Veln

// The first-run security warning: the user's public IP address, location and provider beside
// the status "unprotected", with the worried capybara. The IP information is asked for after
// the first frame; until it arrives (or when it never does) the values read "loading". Both the
// button and the close cross at the top end skip on to sign-in.
Rectangle {
    id: screen
    objectName: "securityWarningScreen"
    color: AppTheme.pageBackground

    readonly property var ipInfo: OnboardingProvider.ipInfo
    readonly property string loadingText: qsTr("loading")
    property bool _opened: false

    function skip() { OnboardingProvider.skipSecurityWarning() }

    function openedOnce() {
        if (screen._opened)
            return
        screen._opened = true
        OnboardingProvider.startLoadSecurityWarningIpInfo()
    }

    // After the first frame that shows this page.
    Connections {
        target: screen.Window.window
        enabled: !screen._opened
        function onFrameSwapped() { screen.openedOnce() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: ScreenScale.w(24)
        anchors.rightMargin: ScreenScale.w(24)
        anchors.topMargin: ScreenScale.h(56)
        anchors.bottomMargin: ScreenScale.h(24)
        spacing: ScreenScale.h(8)

        StyledText {
            objectName: "securityHeading"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textStyle: VelnVpnStyles.securityTitleText
            color: AppColors.alert
            text: qsTr("your_privacy_at_risk")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AnimatedImage {
                objectName: "securityImage"
                anchors.fill: parent
                anchors.margins: ScreenScale.h(4)
                source: "qrc:/assets/images/capybara_security.gif"
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
                playing: visible
            }
        }

        Column {
            Layout.fillWidth: true
            spacing: ScreenScale.h(8)

            SecurityInfoCard {
                objectName: "locationCard"
                width: parent.width
                icon: "qrc:/assets/icons/location.svg"
                label: qsTr("your_location")
                value: screen.ipInfo.isValid ? screen.ipInfo.location : screen.loadingText
            }
            SecurityInfoCard {
                objectName: "ipCard"
                width: parent.width
                icon: "qrc:/assets/icons/ip.svg"
                label: qsTr("your_ip")
                value: screen.ipInfo.isValid ? screen.ipInfo.ipAddress : screen.loadingText
            }
            SecurityInfoCard {
                objectName: "providerCard"
                width: parent.width
                icon: "qrc:/assets/icons/provider.svg"
                label: qsTr("provider")
                value: screen.ipInfo.isValid ? screen.ipInfo.isp : screen.loadingText
            }
            SecurityInfoCard {
                objectName: "statusCard"
                width: parent.width
                icon: "qrc:/assets/icons/status.svg"
                label: qsTr("status")
                value: qsTr("unprotected")
                highlighted: true
            }
        }

        RoundedFilledButton {
            objectName: "protectButton"
            Layout.fillWidth: true
            Layout.topMargin: ScreenScale.h(16)
            label: qsTr("protect_me_now")
            pressAction: () => screen.skip()
        }

        Footer {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: ScreenScale.h(8)
        }
    }

    // The close cross over the top end corner (top left when mirrored).
    Rectangle {
        id: close
        objectName: "securityClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: ScreenScale.h(8)
        anchors.rightMargin: ScreenScale.w(8)
        width: 48
        height: 48
        radius: width / 2
        color: closeMouse.pressed ? ColorAdjust.withOpacity(AppColors.ink, 0.08) : "transparent"
        border.width: close.activeFocus ? 2 : 0
        border.color: AppColors.ink

        activeFocusOnTab: true
        Keys.onSpacePressed: screen.skip()
        Keys.onReturnPressed: screen.skip()

        Accessible.role: Accessible.Button
        // The cross has no visible text; it is named by what it does (the button's text).
        Accessible.name: qsTr("protect_me_now")
        Accessible.focusable: true
        Accessible.onPressAction: if (close.enabled) screen.skip()

        TintedIcon {
            anchors.centerIn: parent
            width: 24
            height: 24
            source: "qrc:/assets/icons/close.svg"
            color: AppColors.ink
        }

        MouseArea {
            id: closeMouse
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: screen.skip()
        }
    }
}
