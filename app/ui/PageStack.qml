import QtQuick

// The routed pages, one above the other, moving like a navigation stack: a pushed or replacing
// page slides in from the trailing edge while the page it covers slides out; a popped page
// slides back out and the one beneath returns (400 ms, decelerating; mirrored right to left).
// Only the top page, and a page on its way out, is visible. Plain Qt Quick: the first page of
// the application is drawn without loading Qt Quick Controls.
Item {
    id: stack

    readonly property int depth: _items.length
    readonly property Item currentItem: _items.length > 0 ? _items[_items.length - 1] : null
    property int duration: 400

    property var _items: []
    readonly property real _trailing: LayoutMirroring.enabled ? -width : width

    // Replaces every page with the given [component, properties] entries, bottom first. With
    // `animate` the new top page slides in over the old one.
    function setPages(entries, animate) {
        finishSlide()
        const previousTop = currentItem
        for (const item of _items) {
            if (item !== previousTop)
                item.destroy()
        }
        const created = []
        for (const entry of entries) {
            const item = createItem(entry[0], entry[1])
            if (item)
                created.push(item)
        }
        for (let i = 0; i + 1 < created.length; ++i)
            created[i].visible = false
        _items = created
        startSlide(currentItem, previousTop, true, true, animate)
    }

    function push(component, properties) {
        finishSlide()
        const previousTop = currentItem
        const item = createItem(component, properties)
        if (!item)
            return
        _items = _items.concat([item])
        startSlide(item, previousTop, true, false, true)
    }

    function pop() {
        if (_items.length < 2)
            return
        finishSlide()
        const popped = currentItem
        _items = _items.slice(0, -1)
        startSlide(currentItem, popped, false, true, true)
    }

    function replaceTop(component, properties) {
        finishSlide()
        const previousTop = currentItem
        const item = createItem(component, properties)
        if (!item)
            return
        _items = _items.slice(0, -1).concat([item])
        startSlide(item, previousTop, true, true, true)
    }

    function createItem(component, properties) {
        const item = component.createObject(stack, properties)
        if (!item) {
            console.warn("PageStack: cannot build a page: " + component.errorString())
            return null
        }
        item.width = Qt.binding(() => stack.width)
        item.height = Qt.binding(() => stack.height)
        return item
    }

    // Moves `entering` in and `leaving` out; forward = push direction. `leaving` is hidden at the
    // end, or destroyed when `discard`.
    function startSlide(entering, leaving, forward, discard, animate) {
        if (entering) {
            entering.visible = true
            entering.z = 1
        }
        if (leaving) {
            leaving.z = 0
        }
        slide.leaving = leaving
        slide.discard = discard
        if (!animate || !entering || !leaving || width <= 0) {
            if (entering)
                entering.x = 0
            settle()
            return
        }
        enterSlide.target = entering
        enterSlide.from = forward ? _trailing : -_trailing
        exitSlide.target = leaving
        exitSlide.to = forward ? -_trailing : _trailing
        entering.x = enterSlide.from
        slide.start()
    }

    function finishSlide() {
        if (slide.running)
            slide.complete()
        settle()
    }

    function settle() {
        const leaving = slide.leaving
        slide.leaving = null
        // (Written as a comparison: Qt 6.4's QML compiler crashes on `!leaving` here.)
        if (leaving === null)
            return
        leaving.x = 0
        if (slide.discard)
            leaving.destroy()
        else
            leaving.visible = false
    }

    ParallelAnimation {
        id: slide
        property Item leaving: null
        property bool discard: false

        NumberAnimation {
            id: enterSlide
            property: "x"
            to: 0
            duration: stack.duration
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            id: exitSlide
            property: "x"
            from: 0
            duration: stack.duration
            easing.type: Easing.OutCubic
        }

        onFinished: stack.settle()
    }
}
