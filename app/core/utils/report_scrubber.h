#pragma once

#include <QString>

namespace veln {

// Takes out of a text that leaves the machine in a report whatever could be a credential or
// identify the user: e-mail addresses, bearer and JSON Web Tokens, "password=…"-style pairs,
// long opaque runs (keys, hashes, one-time codes of 6+ digits) and the home folder's path.
// Error texts are built from many places; scrubbing at the door is the one check that holds.
class ReportScrubber
{
public:
    static QString scrub(QString text);

    // Only what is a credential: bearer and basic values, JSON Web Tokens, "password=…"-style
    // pairs (also "Authorization: …") and long opaque runs of letters and digits (keys, tokens).
    // The log keeps addresses, paths and numbers, which a support person needs to read it.
    static QString scrubSecrets(QString text);
};

} // namespace veln
