import QtQuick

// Emits done() once, after the first frame that shows its parent has been drawn; where no window
// draws (an interface built without one) at the next turn of the event loop. A screen that is
// gone by then never gets the signal (this item goes with it).
Item {
    id: probe

    signal done()

    property bool _fired: false

    function fire() {
        if (_fired)
            return
        _fired = true
        done()
    }

    Connections {
        target: probe.Window.window
        ignoreUnknownSignals: true
        function onFrameSwapped() { probe.fire() }
    }

    // No window, or one that never presents (hidden): do not wait for ever.
    Timer {
        interval: probe.Window.window ? 250 : 0
        running: !probe._fired
        onTriggered: probe.fire()
    }
}
