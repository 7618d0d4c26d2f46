import QtQuick
import QtTest
import Veln
import VelnTest

// The update prompt as the application shows it: DelayedUpdateDialog around a page, the checker
// on a fake version source, time on a fake clock (UpdateFixture).
Item {
    id: root
    width: 390
    height: 844

    Component {
        id: pagesWithPrompt
        DelayedUpdateDialog {
            id: area
            anchors.fill: parent
            property int pageTaps: 0
            property int pageEscapes: 0
            Rectangle {
                objectName: "page"
                anchors.fill: parent
                color: "white"
                focus: true
                Keys.onEscapePressed: area.pageEscapes += 1
                MouseArea {
                    anchors.fill: parent
                    onClicked: area.pageTaps += 1
                }
            }
        }
    }

    TestCase {
        name: "UpdateDialog"
        when: windowShown

        readonly property string page: "https://velnvpn.com/download"

        function init() {
            ScreenScale.setViewSize(390, 844)
        }

        function launch(latest, minimum) {
            UpdateFixture.reset(latest, minimum)
            const area = createTemporaryObject(pagesWithPrompt, root)
            area.forceActiveFocus()
            return area
        }

        function dialogOf(area) {
            return findChild(area, "upgrader_alert_dialog")
        }

        function showPrompt(latest, minimum) {
            const area = launch(latest, minimum)
            UpdateFixture.advance(3000)
            tryVerify(() => dialogOf(area) !== null && dialogOf(area).visible)
            // The dialog's column lays its texts out at the next polish; a click before that
            // frame would aim at where the buttons were before the text wrapped.
            waitForRendering(area)
            return area
        }

        // Taps beside the dialog, Escape and Back: none of them closes it or reaches the page.
        function tryToDismiss(area) {
            const taps = area.pageTaps
            const escapes = area.pageEscapes
            mouseClick(area, 10, 10)
            mouseClick(area, area.width - 10, area.height - 10)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Back)
            verify(area.prompt.shown)
            verify(dialogOf(area).visible)
            compare(area.pageTaps, taps)
            compare(area.pageEscapes, escapes)
        }

        function test_onlyThePageForThreeSeconds() {
            const area = launch("1.1.0", "")
            // Before the prompt, the page is in use as usual.
            keyClick(Qt.Key_Escape)
            compare(area.pageEscapes, 1)
            UpdateFixture.advance(2999)
            verify(!area.prompt.checkerStarted)
            compare(dialogOf(area), null)
            UpdateFixture.advance(1)
            verify(area.prompt.checkerStarted)
            tryVerify(() => dialogOf(area) !== null)
        }

        function test_notBlocked() {
            const area = showPrompt("1.1.0", "")
            const dialog = dialogOf(area)
            compare(findChild(dialog, "updateDialogTitle").text, "Update available")
            compare(findChild(dialog, "updateDialogBody").text,
                    "A new version of Veln VPN is available: 1.1.0. You are using version 1.0.0.")
            compare(findChild(dialog, "updateDialogUpdate").label, "Update")
            compare(findChild(dialog, "updateDialogLater").label, "Later")
            verify(findChild(dialog, "updateDialogLater").visible)
            verify(findChild(dialog, "dialogClose").visible)
            verify(findChild(dialog, "updateDialogImage").status === Image.Ready)
            tryToDismiss(area)

            mouseClick(findChild(dialog, "updateDialogUpdate"))
            compare(UpdateFixture.openedUrls, [page])
            verify(!area.prompt.shown)
            tryVerify(() => dialogOf(area) === null)
            // The page is usable again.
            keyClick(Qt.Key_Escape)
            compare(area.pageEscapes, 1)
        }

        function test_putOff_data() {
            return [
                { tag: "later button", control: "updateDialogLater" },
                { tag: "close control", control: "dialogClose" }
            ]
        }

        function test_putOff(data) {
            const area = showPrompt("1.0.1", "")
            mouseClick(findChild(dialogOf(area), data.control))
            verify(!area.prompt.shown)
            tryVerify(() => dialogOf(area) === null)
            compare(UpdateFixture.openedUrls, [])
        }

        function test_blocked() {
            const area = showPrompt("1.2.0", "1.1.0")
            const dialog = dialogOf(area)
            verify(area.prompt.blocked)
            verify(!findChild(dialog, "updateDialogLater").visible)
            verify(!findChild(dialog, "dialogClose").visible)
            tryToDismiss(area)

            mouseClick(findChild(dialog, "updateDialogUpdate"))
            compare(UpdateFixture.openedUrls, [page])
            verify(area.prompt.shown)
            verify(dialogOf(area).visible)
            // As often as the user likes; it stays.
            mouseClick(findChild(dialog, "updateDialogUpdate"))
            compare(UpdateFixture.openedUrls, [page, page])
            tryToDismiss(area)
        }

        // Only Escape and Back are taken: Tab moves between the buttons (also when the update is
        // required and nothing else closes the dialog), and Space presses the one it reached.
        function test_keyboardReachesTheButtons_data() {
            return [
                { tag: "offered: later", latest: "1.1.0", minimum: "", control: "updateDialogLater", opens: 0, stays: false },
                { tag: "offered: update", latest: "1.1.0", minimum: "", control: "updateDialogUpdate", opens: 1, stays: false },
                { tag: "required: update", latest: "1.2.0", minimum: "1.1.0", control: "updateDialogUpdate", opens: 1, stays: true },
            ]
        }
        function test_keyboardReachesTheButtons(data) {
            const area = showPrompt(data.latest, data.minimum)
            const control = findChild(dialogOf(area), data.control)
            for (let i = 0; i < 6 && !control.activeFocus; ++i) {
                keyClick(Qt.Key_Tab)
                verify(!findChild(area, "page").activeFocus)
            }
            verify(control.activeFocus, data.control + " is reachable with Tab")
            keyClick(Qt.Key_Space)
            compare(UpdateFixture.openedUrls.length, data.opens)
            compare(area.prompt.shown, data.stays)
        }

        function test_nothingNewer() {
            const area = launch("1.0.0", "")
            UpdateFixture.advance(3000)
            verify(area.prompt.checkerStarted)
            wait(0)
            compare(dialogOf(area), null)
        }
    }
}
