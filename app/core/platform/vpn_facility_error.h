#pragma once

#include "utils/errors.h"

namespace veln {

class VpnFacilityError : public VelnError
{
public:
    // permissionDenied: the system refused the request for this user (polkit said no), which
    // retrying will not change; the user is told so rather than "try again".
    // unavailable: there is no facility on this machine to drive (nothing to try again with).
    enum class Kind { Other, PermissionDenied, Unavailable };

    explicit VpnFacilityError(const QString &message, Kind kind = Kind::Other) : VelnError(message), m_kind(kind) { }

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace veln
