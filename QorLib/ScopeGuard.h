// Runs an action when the scope ends unless dismissed; the action's exceptions are dropped.
#pragma once

#include <utility>

namespace QorLib {

template <typename Action> class ScopeGuard {
public:
    explicit ScopeGuard(Action action) : m_action(std::move(action)) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    ~ScopeGuard() {
        if (m_dismissed)
            return;
        try {
            m_action();
        } catch (...) {
            // A clean-up failure must not replace the exception that may be unwinding.
        }
    }

    void dismiss() noexcept { m_dismissed = true; }

private:
    Action m_action;
    bool m_dismissed = false;
};

} // namespace QorLib
