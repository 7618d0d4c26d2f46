import QtQuick
import QtTest
import Veln

TestCase {
    id: testCase
    name: "ScreenScale"

    function cleanup() {
        ScreenScale.setViewSize(390, 844)
    }

    function test_factors_data() {
        return [
            { tag: "design size", width: 390, height: 844, w: 10, h: 10, r: 10, sp: 10 },
            { tag: "wider", width: 780, height: 844, w: 20, h: 10, r: 10, sp: 20 },
            { tag: "taller", width: 390, height: 1688, w: 10, h: 20, r: 10, sp: 10 },
            { tag: "smaller", width: 195, height: 844, w: 5, h: 10, r: 5, sp: 5 },
        ]
    }

    function test_factors(data) {
        ScreenScale.setViewSize(data.width, data.height)
        compare(ScreenScale.w(10), data.w)
        compare(ScreenScale.h(10), data.h)
        compare(ScreenScale.r(10), data.r)
        compare(ScreenScale.sp(10), data.sp)
    }

    Item {
        id: probe
        width: ScreenScale.w(100)
        height: ScreenScale.h(100)
    }

    function test_bindingsFollowResize() {
        compare(probe.width, 100)
        ScreenScale.setViewSize(429, 844)
        fuzzyCompare(probe.width, 110, 0.0001)
        compare(probe.height, 100)
    }
}
