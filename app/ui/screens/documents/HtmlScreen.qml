import QtQuick
import QtQuick.Controls.Basic
import Veln

// A bundled HTML document (privacy policy, terms of use) under a title bar with back. The
// document is read and filled in by HtmlDocument; a loader shows until it is there, a plain
// error text when it cannot be read. Links go to the system's handler.
AppPage {
    id: screen
    objectName: "htmlScreen"

    // The route's arguments: the document's asset path and the title's translation key (translated
    // here, each time the page is built, so that it follows the language).
    required property string document
    required property string titleKey

    header: AppBar {
        objectName: "htmlScreenBar"
        title: qsTr(screen.titleKey)
        backAction: () => Router.pop()
    }

    HtmlDocument {
        id: html
        assetPath: screen.document
    }

    Flickable {
        id: scroll
        objectName: "htmlScroll"
        anchors.fill: parent
        visible: html.status === HtmlDocument.Ready
        contentHeight: body.height + ScreenScale.h(32)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { }

        Text {
            id: body
            objectName: "htmlBody"
            x: ScreenScale.w(20)
            width: scroll.width - 2 * ScreenScale.w(20)
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            // The document's own text colour; links and headings are styled inside it.
            color: AppColors.inkSecondary
            font.family: "Inter"
            font.pixelSize: ScreenScale.sp(15)
            text: html.html
            onLinkActivated: link => html.openLink(link)

            Accessible.role: Accessible.StaticText
            Accessible.name: screen.header.title

            HoverHandler {
                cursorShape: body.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
    }

    LoaderIndicator {
        objectName: "htmlLoader"
        anchors.centerIn: parent
        variant: LoaderVariant.Medium
        visible: html.status === HtmlDocument.Loading
    }

    StyledText {
        objectName: "htmlError"
        anchors.centerIn: parent
        width: parent.width - 2 * ScreenScale.w(24)
        visible: html.status === HtmlDocument.Failed
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textStyle: VelnVpnStyles.bodyVariant
        color: AppColors.ink
        text: "Error loading content: " + html.errorText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
