import QtQuick
import Veln

// Covers the whole screen while a screen waits: the muted dim layer with a medium loader in
// the middle. Nothing below takes input meanwhile: the layer takes every tap, and while shown
// it holds the keyboard focus (keys other than Tab stop here) and gives it back to the control
// that had it when it goes. The screen disables what the layer covers (`enabled: !busy`), so
// that Tab and a screen reader's press cannot reach those controls either.
Rectangle {
    id: overlay

    anchors.fill: parent
    color: AppColors.inkMuted
    // What a screen reader meets instead of the controls it covers.
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("loading")

    // The control that had the keyboard when the layer appeared (cleared when it is destroyed).
    property Item _focusBefore: null

    function _holdKeyboard() {
        if (!overlay.visible || overlay.activeFocus)
            return
        const focused = overlay.Window.activeFocusItem
        overlay._focusBefore = focused && !overlay._holds(focused) ? focused : null
        overlay.forceActiveFocus()
    }

    function _returnKeyboard() {
        const before = overlay._focusBefore
        overlay._focusBefore = null
        if (!before)
            return
        // Later: the covered controls are enabled again by their own bindings on the same change.
        // Not when something else took the focus meanwhile (the next page focusing its field).
        const window = overlay.Window.window
        const now = window ? window.activeFocusItem : null
        Qt.callLater(() => {
            if (!overlay.visible && before.enabled && before.visible && (!window || window.activeFocusItem === now))
                before.forceActiveFocus()
        })
    }

    function _holds(item) {
        for (let it = item; it; it = it.parent) {
            if (it === overlay)
                return true
        }
        return false
    }

    onVisibleChanged: visible ? _holdKeyboard() : _returnKeyboard()
    Component.onCompleted: _holdKeyboard()

    // Tab still moves (to a control on the layer, such as cancel); every other key stops here.
    Keys.onPressed: event => { event.accepted = event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab }
    Keys.onReleased: event => { event.accepted = event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    LoaderIndicator {
        anchors.centerIn: parent
        variant: LoaderVariant.Medium
    }
}
