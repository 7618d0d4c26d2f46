import QtQuick
import Veln

// The account view's two start-up switches in their card, one on and one off (the account view
// itself needs a signed-in world).
Item {
    LayoutMirroring.enabled: Translator.rightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle { anchors.fill: parent; color: AppTheme.pageBackground }

    ShadowBox {
        x: ScreenScale.w(16)
        y: ScreenScale.h(16)
        width: parent.width - 2 * ScreenScale.w(16)
        height: implicitHeight
        radius: ScreenScale.r(24)
        padding: ScreenScale.r(4)

        Column {
            width: parent.width
            MenuItem {
                width: parent.width
                iconPath: "qrc:/assets/icons/language.svg"
                title: qsTr("language")
                showArrow: true
            }
            SwitchMenuItem {
                width: parent.width
                iconPath: "qrc:/assets/icons/account.svg"
                title: qsTr("start_at_login")
                checked: true
            }
            SwitchMenuItem {
                width: parent.width
                iconPath: "qrc:/assets/icons/power.svg"
                title: qsTr("connect_on_start")
                checked: false
            }
            MenuItem {
                width: parent.width
                iconPath: "qrc:/assets/icons/privacy_policy.svg"
                title: qsTr("privacy_policy")
                showArrow: true
                showDivider: false
            }
        }
    }
}
