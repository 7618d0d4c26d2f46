import QtQuick
import QtQuick.Controls.Basic
import Veln

// The first-run privacy notice: a heading and the notice in a light grey box (five runs, the
// second and fourth green links to the privacy policy), the agree button fixed below, then the
// footer. Agreeing is OnboardingProvider's: it replaces this page with the security warning.
Rectangle {
    id: screen
    objectName: "privacyNoticeScreen"
    color: AppTheme.pageBackground

    readonly property real sideMargin: ScreenScale.w(24)

    function openPrivacyPolicy() { Router.push("/privacy_policy") }

    Flickable {
        id: scroll
        objectName: "privacyNoticeScroll"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: agree.top
        anchors.bottomMargin: ScreenScale.h(16)
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: content
            x: screen.sideMargin
            width: scroll.width - 2 * screen.sideMargin
            topPadding: ScreenScale.h(48)
            bottomPadding: ScreenScale.h(8)
            spacing: ScreenScale.h(24)

            StyledText {
                objectName: "privacyNoticeHeading"
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: VelnVpnStyles.titleLarge
                color: AppColors.ink
                text: qsTr("user_notice_related_to_privacy")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Rectangle {
                objectName: "privacyNoticeBox"
                width: parent.width
                height: notice.height + 2 * ScreenScale.r(20)
                radius: ScreenScale.r(16)
                color: ColorAdjust.withOpacity(AppColors.border, 0.45)

                StyledText {
                    id: notice
                    objectName: "privacyNoticeText"
                    x: ScreenScale.r(20)
                    y: ScreenScale.r(20)
                    width: parent.width - 2 * ScreenScale.r(20)
                    wrapMode: Text.Wrap
                    textFormat: Text.StyledText
                    textStyle: VelnVpnStyles.dialogBody
                    color: AppColors.ink
                    linkColor: AppColors.positive
                    text: RichText.escape(Translator.format(qsTr("privacy_notice_part1"), {"app_name": "Veln VPN"}))
                          + RichText.link(qsTr("privacy_notice_part2"), "privacy_policy", AppColors.positive)
                          + RichText.escape(qsTr("privacy_notice_part3"))
                          + RichText.link(qsTr("privacy_notice_part4"), "privacy_policy", AppColors.positive)
                          + RichText.escape(qsTr("privacy_notice_part5"))
                    onLinkActivated: screen.openPrivacyPolicy()

                    HoverHandler {
                        cursorShape: notice.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }

                    // The paragraph for assistive technology, with the two link runs as pressable
                    // links, each opening the privacy policy like a click on the run. Not the Text
                    // itself: Qt 6.4 gives a Text with links a child per link that keeps a bare
                    // pointer to the Text and outlives it, so a screen reader walking the tree as
                    // this page slides out and is destroyed reaches freed memory. The Text carries
                    // no Accessible at all (attaching one, even to ignore it, announces it).
                    Item {
                        objectName: "privacyNoticeAccessible"
                        anchors.fill: parent
                        // What the text interface reads: the paragraph without its markup.
                        readonly property string text: Accessible.name
                        Accessible.role: Accessible.StaticText
                        Accessible.name: Translator.format(qsTr("privacy_notice_part1"), {"app_name": "Veln VPN"})
                                         + qsTr("privacy_notice_part2") + qsTr("privacy_notice_part3")
                                         + qsTr("privacy_notice_part4") + qsTr("privacy_notice_part5")

                        Column {
                            Repeater {
                                model: [qsTr("privacy_notice_part2"), qsTr("privacy_notice_part4")]
                                Item {
                                    id: link
                                    required property string modelData
                                    required property int index
                                    objectName: "privacyNoticeLink" + index
                                    width: notice.width
                                    height: 1
                                    Accessible.role: Accessible.Link
                                    Accessible.name: modelData
                                    Accessible.onPressAction: if (link.enabled) screen.openPrivacyPolicy()
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    AgreeButton {
        id: agree
        objectName: "agreeButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: screen.sideMargin
        anchors.rightMargin: screen.sideMargin
        anchors.bottom: footer.top
        anchors.bottomMargin: ScreenScale.h(16)
        onActivated: OnboardingProvider.startCompletePrivacyOnboarding()
    }

    Footer {
        id: footer
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: ScreenScale.h(24)
    }
}
