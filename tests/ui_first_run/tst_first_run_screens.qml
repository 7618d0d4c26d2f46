import QtQuick
import QtTest
import Veln
import VelnTest

// Edge cases of the first-run screens, against the real providers (TestWorld: an in-process
// development backend, a hand-driven clock).
Item {
    id: root
    width: 390
    height: 844

    Component { id: privacyNotice; PrivacyNoticeScreen { anchors.fill: parent } }
    Component { id: agreeButton; AgreeButton { width: 300 } }
    Component { id: securityWarning; SecurityWarningScreen { anchors.fill: parent } }
    Component { id: infoCard; SecurityInfoCard { width: 342; label: "Your location" } }
    Component { id: login; LoginScreen { anchors.fill: parent } }
    Component { id: verifyCode; VerifyCodeScreen { anchors.fill: parent; email: "lin@example.org" } }
    Component { id: htmlScreen; HtmlScreen { anchors.fill: parent; titleKey: "terms_of_use" } }
    // The application's own notice view, taking the notices while it exists.
    Component { id: noticeHost; SnackBarHost { rootMessenger: true } }

    function find(item, name) {
        if (item.objectName === name)
            return item
        const children = item.children !== undefined ? item.children : []
        for (let i = 0; i < children.length; ++i) {
            const found = find(children[i], name)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        id: testCase
        name: "FirstRunScreens"
        when: windowShown

        function init() {
            ScreenScale.setViewSize(390, 844)
            // A notice view of a test takes the notices only while it exists.
            TestWorld.recordNotices()
            TestWorld.clearStoredFlags()
            // The provider keeps the last IP information it received: only the row that wants it
            // lets the service answer.
            TestWorld.failIpService(true)
        }

        function test_privacyNoticeNamesTheApplication() {
            const screen = createTemporaryObject(privacyNotice, root)
            const text = find(screen, "privacyNoticeText").text
            verify(text.indexOf("Veln VPN") >= 0)
            verify(text.indexOf("{app_name}") < 0)
            // Both link runs are anchors to the privacy policy.
            compare(text.split('href="privacy_policy"').length - 1, 2)
        }

        function test_bothLinkRunsOpenThePrivacyPolicy_data() {
            return [ { tag: "second run" }, { tag: "fourth run" } ]
        }
        function test_bothLinkRunsOpenThePrivacyPolicy() {
            Router.go("/privacy-notice")
            const screen = createTemporaryObject(privacyNotice, root)
            find(screen, "privacyNoticeText").linkActivated("privacy_policy")
            tryCompare(Router, "location", "/privacy_policy")
        }

        function test_agreeButtonIgnoresTapsWhileProcessing_data() {
            return [
                { tag: "idle", processing: false, label: "Agree and continue" },
                { tag: "processing", processing: true, label: "Processing…" },
            ]
        }
        function test_agreeButtonIgnoresTapsWhileProcessing(data) {
            const button = createTemporaryObject(agreeButton, root, { processing: data.processing })
            let taps = 0
            button.activated.connect(() => taps += 1)
            compare(button.label, data.label)
            compare(find(button, "agreeSpinner").visible, data.processing)
            mouseClick(button)
            mouseClick(button)
            compare(taps, data.processing ? 0 : 2)
        }

        function test_securityWarningValues_data() {
            return [
                { tag: "IP service unreachable", fails: true, location: "Loading…", ip: "Loading…" },
                { tag: "IP information arrives", fails: false, location: "Lisbon, Portugal", ip: "203.0.113.7" },
            ]
        }
        function test_securityWarningValues(data) {
            TestWorld.failIpService(data.fails)
            const before = TestWorld.served("/json")
            const screen = createTemporaryObject(securityWarning, root)
            compare(find(screen, "statusCard").value, "Unprotected")
            verify(find(find(screen, "statusCard"), "vulnerableMark").visible)
            if (!data.fails)
                tryCompare(find(screen, "locationCard"), "value", data.location)
            else
                tryVerify(() => TestWorld.served("/json") > before)
            compare(find(screen, "locationCard").value, data.location)
            compare(find(screen, "ipCard").value, data.ip)
        }

        function test_closeAndProtectHaveTheSameEffect_data() {
            return [ { tag: "protect me now", control: "protectButton" }, { tag: "close cross", control: "securityClose" } ]
        }
        function test_closeAndProtectHaveTheSameEffect(data) {
            Router.go("/security-warning")
            const screen = createTemporaryObject(securityWarning, root)
            mouseClick(find(screen, data.control))
            compare(Router.location, "/login")
            verify(TestWorld.storedFlag("warning_showed"))
        }

        function test_longValueStaysOnOneLineWithAnEllipsis_data() {
            return [
                { tag: "short", value: "Berlin", truncated: false },
                { tag: "long", value: "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch, Wales, United Kingdom", truncated: true },
            ]
        }
        function test_longValueStaysOnOneLineWithAnEllipsis(data) {
            const card = createTemporaryObject(infoCard, root, { value: data.value })
            const value = find(card, "cardValue")
            compare(value.lineCount, 1)
            compare(value.truncated, data.truncated)
        }

        function test_continueNeedsOneCharacter_data() {
            return [
                { tag: "empty", text: "", enabled: false },
                { tag: "one blank", text: " ", enabled: true },
                { tag: "one letter", text: "a", enabled: true },
            ]
        }
        function test_continueNeedsOneCharacter(data) {
            const screen = createTemporaryObject(login, root)
            const field = find(screen, "emailField")
            tryVerify(() => field.activeFocus)
            field.text = data.text
            compare(find(screen, "continueButton").enabled, data.enabled)
        }

        // A click beside the field (on the title, on empty space) takes the focus away from it.
        function test_clickOutsideTheFieldTakesItsFocus_data() {
            return [ { tag: "title", target: "loginTitle", x: 5, y: 5 }, { tag: "empty space", target: "", x: 5, y: 5 } ]
        }
        function test_clickOutsideTheFieldTakesItsFocus(data) {
            const screen = createTemporaryObject(login, root)
            const field = find(screen, "emailField")
            tryVerify(() => field.activeFocus)
            mouseClick(data.target ? find(screen, data.target) : screen, data.x, data.y)
            verify(!field.activeFocus)
            mouseClick(field)
            verify(field.activeFocus)
        }

        function test_blankAddressShowsTheNoticeWithoutARequest() {
            const screen = createTemporaryObject(login, root)
            const requests = TestWorld.requests("/auth/request-code")
            find(screen, "emailField").text = " "
            mouseClick(find(screen, "continueButton"))
            tryVerify(() => TestWorld.notices().indexOf("Please enter a valid email address.") >= 0)
            compare(TestWorld.requests("/auth/request-code"), requests)
        }

        function test_googleSignInBlocksTheScreenAndCanBeCancelled() {
            const screen = createTemporaryObject(login, root)
            const notices = TestWorld.notices().length
            const started = TestWorld.googleSignInsStarted()
            mouseClick(find(screen, "googleButton"))
            tryCompare(UserProvider, "isLoading", true)
            compare(TestWorld.googleSignInsStarted(), started + 1)
            verify(!find(screen, "googleButton").enabled)
            const overlay = find(screen, "signInBusyOverlay")
            verify(overlay.visible)
            // The layer takes the tap meant for the e-mail field.
            const field = find(screen, "emailField")
            screen.forceActiveFocus()
            mouseClick(field)
            verify(!field.activeFocus)
            const cancel = find(screen, "cancelGoogleSignIn")
            tryVerify(() => cancel.visible)
            mouseClick(cancel)
            tryCompare(UserProvider, "isLoading", false)
            compare(Router.location === "/main", false)
            compare(TestWorld.notices().length, notices)
            verify(find(screen, "googleButton").enabled)
        }

        // Under the busy layer no key reaches the screen: Tab + Space (or Return) on continue
        // would send a second request and push a second code page.
        function test_keysUnderTheBusyLayerSendNothing_data() {
            return [
                { tag: "sign-in", screen: login, field: "emailField", text: "lin@example.org",
                  button: "continueButton", endpoint: "/auth/request-code" },
                { tag: "code", screen: verifyCode, field: "codeField", text: "000000",
                  button: "verifyButton", endpoint: "/auth/verify-code" },
            ]
        }
        function test_keysUnderTheBusyLayerSendNothing(data) {
            const screen = createTemporaryObject(data.screen, root)
            const field = find(screen, data.field)
            tryVerify(() => field.activeFocus)
            field.text = data.text
            const requests = TestWorld.requests(data.endpoint)
            TestWorld.delayBackend(data.endpoint, 600)
            mouseClick(find(screen, data.button))
            tryCompare(UserProvider, "isLoading", true)
            verify(!find(screen, data.button).enabled)
            for (let i = 0; i < 4; ++i) {
                keyClick(Qt.Key_Tab)
                keyClick(Qt.Key_Space)
                keyClick(Qt.Key_Return)
            }
            keyClick("7")
            compare(field.text, data.text)
            tryCompare(UserProvider, "isLoading", false, 5000)
            TestWorld.delayBackend(data.endpoint, 0)
            wait(50)
            compare(TestWorld.requests(data.endpoint), requests + 1)
        }

        // Text from outside is shown as it is, never as markup: an image named in it is not
        // fetched (the trap on 127.0.0.1 counts the connections). The backend's message goes the
        // whole way a notice goes: the provider, the notice service, the root messenger and the
        // application's snack bar.
        function test_textFromOutsideIsNotMarkup_data() {
            return [ { tag: "IP service: location", source: "ip" }, { tag: "backend message in a notice", source: "backend" } ]
        }
        function test_textFromOutsideIsNotMarkup(data) {
            const markup = 'Lisbon <img src="https://127.0.0.1:' + TestWorld.trapPort() + '/x.png" width="20" height="20">'
            const before = TestWorld.trapConnections()
            let shown = null
            if (data.source === "ip") {
                TestWorld.setIpLocation(markup)
                TestWorld.failIpService(false)
                const screen = createTemporaryObject(securityWarning, root)
                tryCompare(find(screen, "locationCard"), "value", markup)
                shown = find(find(screen, "locationCard"), "cardValue")
            } else {
                const host = createTemporaryObject(noticeHost, root)
                const screen = createTemporaryObject(login, root)
                find(screen, "emailField").text = "lin@example.org"
                TestWorld.failBackend("/auth/request-code", markup)
                mouseClick(find(screen, "continueButton"))
                shown = find(host, "snackBarText")
                tryCompare(shown, "text", markup)
                tryCompare(find(host, "snackBar"), "opacity", 1)
            }
            waitForRendering(shown)
            wait(300)
            TestWorld.setIpLocation("Lisbon, Portugal")
            compare(TestWorld.trapConnections(), before)
            compare(shown.text, markup)
        }

        function test_continueNeedsSixCharacters_data() {
            return [
                { tag: "none", code: "", enabled: false },
                { tag: "five", code: "53186", enabled: false },
                { tag: "six", code: "531864", enabled: true },
                { tag: "six of any kind", code: "ab-?x1", enabled: true },
            ]
        }
        function test_continueNeedsSixCharacters(data) {
            const screen = createTemporaryObject(verifyCode, root)
            const field = find(screen, "codeField")
            tryVerify(() => field.activeFocus)
            field.text = data.code
            compare(find(screen, "verifyButton").enabled, data.enabled)
        }

        function test_typingAndPastingFillTheCells_data() {
            return [
                { tag: "typed", typed: "531864", pasted: "", code: "531864" },
                { tag: "typing stops at six", typed: "5318647", pasted: "", code: "531864" },
                { tag: "pasted with a blank", typed: "", pasted: "531 864", code: "531864" },
                { tag: "pasted with a line break", typed: "", pasted: "\n531864\n", code: "531864" },
                { tag: "pasted too long", typed: "", pasted: "12345678", code: "123456" },
            ]
        }
        function test_typingAndPastingFillTheCells(data) {
            const screen = createTemporaryObject(verifyCode, root)
            const field = find(screen, "codeField")
            tryVerify(() => field.activeFocus)
            if (data.typed.length > 0)
                for (const c of data.typed)
                    keyClick(c)
            if (data.pasted.length > 0) {
                TestWorld.setClipboard(data.pasted)
                keySequence(StandardKey.Paste)
            }
            compare(field.text, data.code)
            compare(screen.code, data.code)
            // Return in the cells does nothing.
            const requests = TestWorld.requests("/auth/verify-code")
            keyClick(Qt.Key_Return)
            compare(TestWorld.requests("/auth/verify-code"), requests)
        }

        function test_resendCountdown_data() {
            return [
                { tag: "at the start", seconds: 0, text: "Request a new code in 60 s", link: false },
                { tag: "after one second", seconds: 1, text: "Request a new code in 59 s", link: false },
                { tag: "at one", seconds: 59, text: "Request a new code in 1 s", link: false },
                { tag: "at zero", seconds: 60, text: "Send a new code", link: true },
            ]
        }
        function test_resendCountdown(data) {
            const screen = createTemporaryObject(verifyCode, root)
            const timer = find(screen, "resendTimer")
            for (let i = 0; i < data.seconds; ++i)
                TestWorld.advance(1000)
            compare(timer.text, data.text)
            compare(timer.active, !data.link)
            const requests = TestWorld.requests("/auth/request-code")
            const label = find(screen, data.link ? "resendLink" : "resendCountdown")
            verify(label)
            mouseClick(label)
            if (data.link) {
                // One request, and the count starts again at 60.
                tryCompare(timer, "active", true)
                compare(timer.secondsLeft, 60)
                tryVerify(() => TestWorld.requests("/auth/request-code") === requests + 1)
            } else {
                compare(timer.text, data.text)
            }
            wait(50)
            compare(TestWorld.requests("/auth/request-code"), requests + (data.link ? 1 : 0))
        }

        function test_documentViewer_data() {
            return [
                { tag: "terms of use", document: "assets/html/tos.html", status: HtmlDocument.Ready },
                { tag: "privacy policy", document: "assets/html/privacy-policy.html", status: HtmlDocument.Ready },
                { tag: "missing document", document: "assets/html/missing.html", status: HtmlDocument.Failed },
            ]
        }
        function test_documentViewer(data) {
            const screen = createTemporaryObject(htmlScreen, root, { document: data.document })
            // The loader shows on the first frame; the document follows.
            verify(find(screen, "htmlLoader").visible)
            tryVerify(() => !find(screen, "htmlLoader").visible)
            compare(find(screen, "htmlScroll").visible, data.status === HtmlDocument.Ready)
            compare(find(screen, "htmlError").visible, data.status === HtmlDocument.Failed)
            if (data.status === HtmlDocument.Ready) {
                const html = find(screen, "htmlBody").text
                verify(html.indexOf("{{") < 0)
                verify(html.indexOf("Veln VPN") >= 0)
            } else {
                verify(find(screen, "htmlError").text.startsWith("Error loading content: "))
            }
            compare(find(screen, "appBarTitle").text, "Terms of Use")
        }
    }
}
