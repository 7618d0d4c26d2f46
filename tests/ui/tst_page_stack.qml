import QtQuick
import QtTest
import Veln

// The page stack's moves: which pages are shown, kept, or destroyed after each kind of change,
// and which way they slide.
Item {
    id: root
    width: 390
    height: 844

    Component {
        id: page
        Rectangle {
            property string name
            color: "white"
        }
    }

    Component {
        id: stackComponent
        PageStack {
            anchors.fill: parent
            duration: 50
        }
    }

    TestCase {
        name: "PageStack"
        when: windowShown

        function entries(names) {
            return names.map(n => [page, {"name": n}])
        }

        // The pages the stack still holds, bottom first (destroyed ones are gone).
        function pages(stack) {
            const found = []
            for (let i = 0; i < stack.children.length; ++i) {
                if (stack.children[i].name !== undefined)
                    found.push(stack.children[i])
            }
            return found
        }
        function names(stack) {
            return pages(stack).map(c => c.name)
        }

        function test_setPagesShowsOnlyTheTop() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.setPages(entries(["a", "b", "c"]), false)
            compare(stack.depth, 3)
            compare(stack.currentItem.name, "c")
            const visible = pages(stack).filter(c => c.visible).map(c => c.name)
            compare(visible, ["c"])
            compare(names(stack), ["a", "b", "c"])
            compare(stack.currentItem.width, 390)
            compare(stack.currentItem.x, 0)
        }

        function test_pushSlidesInFromTheTrailingEdgeAndKeepsTheCoveredPage() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.setPages(entries(["a"]), false)
            const a = stack.currentItem
            stack.push(page, {"name": "b"})
            const b = stack.currentItem
            compare(b.name, "b")
            compare(stack.depth, 2)
            verify(b.x > 0)
            verify(a.visible)
            tryCompare(b, "x", 0)
            tryCompare(a, "visible", false)
            compare(a.x, 0)
            compare(names(stack), ["a", "b"])
        }

        function test_popDestroysThePoppedPage() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.setPages(entries(["a", "b"]), false)
            const a = pages(stack).find(c => c.name === "a")
            stack.pop()
            compare(stack.depth, 1)
            compare(stack.currentItem, a)
            verify(a.visible)
            verify(a.x < 0)
            tryCompare(a, "x", 0)
            tryVerify(() => names(stack).join() === "a")
            stack.pop()
            compare(stack.depth, 1)
        }

        function test_replaceTopAndSetPagesDiscardTheOldTop() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.setPages(entries(["a", "b"]), false)
            stack.replaceTop(page, {"name": "c"})
            compare(stack.depth, 2)
            compare(stack.currentItem.name, "c")
            tryVerify(() => names(stack).join() === "a,c")
            stack.setPages(entries(["d"]), true)
            compare(stack.depth, 1)
            compare(stack.currentItem.name, "d")
            tryVerify(() => names(stack).join() === "d")
        }

        function test_aChangeDuringASlideFinishesIt() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.setPages(entries(["a"]), false)
            const a = stack.currentItem
            stack.push(page, {"name": "b"})
            const b = stack.currentItem
            stack.push(page, {"name": "c"})
            compare(a.visible, false)
            compare(b.x, 0)
            compare(stack.depth, 3)
            tryCompare(b, "visible", false)
        }

        function test_rightToLeftSlidesTheOtherWay() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.LayoutMirroring.enabled = true
            stack.setPages(entries(["a"]), false)
            stack.push(page, {"name": "b"})
            verify(stack.currentItem.x < 0)
            tryCompare(stack.currentItem, "x", 0)
        }
    }
}
