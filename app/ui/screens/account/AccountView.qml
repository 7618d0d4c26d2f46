import QtQuick
import Veln

// The account tab: who is signed in, the switch that blocks traffic outside the VPN, and the
// rows that lead to the language choice, the two start-up switches, the two documents, the mail
// program, logout and deletion. Opening the tab always refreshes the user
// (after its first frame). Logout and deletion ask first; only a "true" answer acts.
Item {
    id: view
    objectName: "accountView"

    function confirmLogout() {
        Router.showDialog("LogoutDialog").then(answer => {
            if (answer === true)
                UserProvider.startLogout()
        })
    }

    function confirmDeleteAccount() {
        Router.showDialog("DeleteAccountDialog").then(answer => {
            if (answer === true)
                UserProvider.startDeleteAccount()
        })
    }

    AfterFirstFrame {
        onDone: UserProvider.startFetchUser(true)
    }

    Flickable {
        anchors.fill: parent
        contentHeight: card.height + 2 * ScreenScale.h(16)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ShadowBox {
            id: card
            objectName: "accountMenu"
            x: ScreenScale.w(16)
            y: ScreenScale.h(16)
            width: parent.width - 2 * ScreenScale.w(16)
            height: implicitHeight
            radius: ScreenScale.r(24)
            padding: ScreenScale.r(4)

            Column {
                width: parent.width

                ProfileMenuItem {
                    width: parent.width
                    user: UserProvider.user
                }
                SwitchMenuItem {
                    objectName: "menuBlockOutsideVpn"
                    width: parent.width
                    iconPath: "qrc:/assets/icons/block_outside_vpn.svg"
                    title: qsTr("block_outside_vpn")
                    checked: VpnProvider.blockOutsideTunnel
                    onToggled: wanted => VpnProvider.startSetBlockOutsideTunnel(wanted)
                }
                MenuItem {
                    objectName: "menuLanguage"
                    width: parent.width
                    iconPath: "qrc:/assets/icons/language.svg"
                    title: qsTr("language")
                    showArrow: true
                    tapAction: () => Router.push("/main/choose_language")
                }
                SwitchMenuItem {
                    objectName: "menuStartAtLogin"
                    width: parent.width
                    iconPath: "qrc:/assets/icons/account.svg"
                    title: qsTr("start_at_login")
                    checked: StartupSettings.startAtLogin
                    onToggled: wanted => StartupSettings.setStartAtLogin(wanted)
                }
                SwitchMenuItem {
                    objectName: "menuConnectOnStart"
                    width: parent.width
                    iconPath: "qrc:/assets/icons/power.svg"
                    title: qsTr("connect_on_start")
                    checked: StartupSettings.connectOnStart
                    onToggled: wanted => StartupSettings.setConnectOnStart(wanted)
                }
                MenuItem {
                    objectName: "menuPrivacyPolicy"
                    width: parent.width
                    iconPath: "qrc:/assets/icons/privacy_policy.svg"
                    title: qsTr("privacy_policy")
                    showArrow: true
                    tapAction: () => Router.push("/privacy_policy")
                }
                MenuItem {
                    objectName: "menuTermsOfUse"
                    width: parent.width
                    iconPath: "qrc:/assets/icons/terms_of_use.svg"
                    title: qsTr("terms_of_use")
                    showArrow: true
                    tapAction: () => Router.push("/terms_of_use")
                }
                MenuItem {
                    objectName: "menuContactUs"
                    width: parent.width
                    iconPath: "qrc:/assets/icons/contact_us.svg"
                    title: qsTr("contact_us")
                    tapAction: () => ExternalLinks.writeTo(AppLinks.supportEmail)
                }
                MenuItem {
                    objectName: "menuLogout"
                    width: parent.width
                    iconPath: "qrc:/assets/icons/logout.svg"
                    title: qsTr("logout")
                    tapAction: () => view.confirmLogout()
                }
                MenuItem {
                    objectName: "menuDeleteAccount"
                    width: parent.width
                    iconPath: "qrc:/assets/icons/delete.svg"
                    title: qsTr("delete_account")
                    showDivider: false
                    tapAction: () => view.confirmDeleteAccount()
                }
            }
        }
    }
}
