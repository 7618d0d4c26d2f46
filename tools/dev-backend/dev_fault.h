#pragma once

#include <QString>

namespace veln::dev {

// A failure injected into one path of the development backend. Anything but a pure delay replaces
// the endpoint: it does not run, so no state changes behind the fault.
struct DevFault
{
    enum class Body {
        Normal,     // the endpoint's own reply, or a failure envelope when `status` is set
        Malformed,  // a truncated JSON document with a JSON content type
        Empty,      // a JSON content type and no body at all
        Html,       // an HTML error page, as a proxy in front of the backend sends one
        WrongShape, // valid JSON of a shape no endpoint answers with: an array holding one envelope
    };

    int delayMs = 0;   // answer (or drop) this much later
    int status = 0;    // non-zero: answer with this HTTP status instead of running the endpoint
    QString message{}; // the failure envelope's message; empty = "Injected failure"
    Body body = Body::Normal;
    bool dropConnection = false; // close the connection without writing a byte of reply
    bool dropMidBody = false;    // run the endpoint, write the headers and half its body, then close
    int times = -1;              // requests it applies to; -1 = until cleared

    bool replacesEndpoint() const { return status != 0 || body != Body::Normal || dropConnection || dropMidBody; }
};

} // namespace veln::dev
