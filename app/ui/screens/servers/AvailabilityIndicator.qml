import QtQuick
import Veln

// The ping icon of a server row: low (1-50 ms), normal (51-100) or high (0, or above 100), by
// ServerPing's rule. The icons carry their own colours.
Image {
    property int ping: 0
    objectName: "availabilityIndicator"
    source: ServerPing.iconFor(ping)
    sourceSize.width: width * 2
    sourceSize.height: height * 2
}
