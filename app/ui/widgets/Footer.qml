import QtQuick
import Veln

// The two document links at the bottom of the first-run screens: terms of use and privacy
// policy, underlined in the muted ink, each pushing its document above the current page (so
// back returns here). One centred row: the longest pair of texts (German) fits the frame.
Row {
    id: footer
    objectName: "footer"

    spacing: ScreenScale.w(24)

    component FooterLink: StyledText {
        id: link
        property string location

        function activate() { Router.push(link.location) }

        textStyle: VelnVpnStyles.footerLink
        color: AppColors.inkMuted

        Accessible.role: Accessible.Link
        Accessible.name: link.text
        Accessible.onPressAction: if (link.enabled) link.activate()

        MouseArea {
            anchors.fill: parent
            anchors.margins: -ScreenScale.r(6)
            cursorShape: Qt.PointingHandCursor
            onClicked: link.activate()
        }
    }

    FooterLink {
        objectName: "footerTermsOfUse"
        text: qsTr("terms_of_use")
        location: "/terms_of_use"
    }

    FooterLink {
        objectName: "footerPrivacyPolicy"
        text: qsTr("privacy_policy")
        location: "/privacy_policy"
    }
}
