import QtQuick
import QtQuick.Controls.Basic
import Veln

// Every block of the kit on one page, as the app draws it.
Item {
    id: scene
    LayoutMirroring.enabled: Translator.rightToLeft
    LayoutMirroring.childrenInherit: true

    AppPage {
        anchors.fill: parent
        header: AppBar {
            title: qsTr("account")
            backAction: function() {}
        }

        Column {
            anchors.fill: parent
            anchors.margins: ScreenScale.r(16)
            spacing: ScreenScale.h(12)

            Row {
                spacing: ScreenScale.w(8)
                RoundedFilledButton { label: qsTr("protect_me_now"); pressAction: function() {} }
                RoundedFilledButton { label: qsTr("logout_confirm"); variant: RoundButtonVariant.Secondary; pressAction: function() {} }
            }
            Row {
                spacing: ScreenScale.w(8)
                RoundedOutlineButton { label: qsTr("retry"); pressAction: function() {} }
                RoundedFilledButton { label: qsTr("loading") }
            }
            StyledText {
                width: parent.width
                textStyle: VelnVpnStyles.titleLarge
                text: Translator.format(qsTr("welcome_to_app"), {"app_name": "Veln VPN"})
            }
            StyledText {
                width: parent.width
                textStyle: VelnVpnStyles.timerExtraLarge
                color: AppColors.inkSecondary
                text: DurationFormat.formatTime(3599900)
            }
            StyledText {
                textStyle: VelnVpnStyles.footerLink
                color: AppColors.inkMuted
                text: Translator.format(qsTr("new_code_in"), ["00:59"])
            }
            ShadowBox {
                width: parent.width
                radius: ScreenScale.r(24)
                StyledText {
                    width: parent.width
                    textStyle: VelnVpnStyles.menuItemTitle
                    text: Translator.format(qsTr("welcome_to_app"), {"app_name": "Veln VPN"})
                }
            }
            ShimmerWrapper {
                width: parent.width
                Column {
                    width: parent.width
                    spacing: ScreenScale.h(8)
                    ShimmerBox { height: ScreenScale.h(48); radius: ScreenScale.r(12) }
                    ShimmerBox { width: parent.width * 0.6; height: ScreenScale.h(16); radius: ScreenScale.r(4) }
                }
            }
            Row {
                spacing: ScreenScale.w(16)
                LoaderIndicator { }
                TintedIcon { source: "qrc:/assets/icons/snack_bar_error.svg"; color: AppColors.alert; width: 40; height: 40 }
                TintedIcon { source: "qrc:/assets/icons/close.svg"; color: AppColors.positive; width: 40; height: 40 }
            }
        }
    }

    SnackBarHost {
        id: notices
        Component.onCompleted: {
            messenger.showNotice(qsTr("try_again_later"), SnackBarType.Error)
        }
    }
}
