import QtQuick
import Veln

// The ping icon of a server row: low (1-50 ms), normal (51-100) or high (above 100) by
// ServerPing's rule, or a grey mark while the round trip is unknown (-1: not measured yet, or
// nothing measurable). The icons carry their own colours.
Image {
    property int ping: -1
    objectName: "availabilityIndicator"
    source: ServerPing.iconFor(ping)
    sourceSize.width: width * 2
    sourceSize.height: height * 2
    Accessible.role: Accessible.Indicator
    Accessible.name: ping < 0 ? qsTr("ping_unknown") : Translator.format(qsTr("ping_ms"), [ping])
}
