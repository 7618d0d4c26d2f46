#pragma once

#include <optional>
#include <utility>

namespace veln {

// Remembers the value a property last announced, so that a holder which recomputes everything
// on each change emits a property's own notify signal only when that property really changed:
// a binding on one property is not re-evaluated for the others' changes.
template<class T>
class ChangeNotifier
{
public:
    template<class Notify>
    void update(const T &now, Notify &&notify)
    {
        if (m_last && *m_last == now)
            return;
        m_last = now;
        std::forward<Notify>(notify)();
    }

private:
    std::optional<T> m_last;
};

} // namespace veln
