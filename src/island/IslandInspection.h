#pragma once

class OpenState;

// A read-only look at one island's owners, for tests and developer tools. Whatever must change the island
// goes through the owners' verbs on the controller, never through this. Valid while the island lives.
class IslandInspection {
public:
    explicit IslandInspection(const OpenState& open)
        : m_open(open)
    {
    }

    const OpenState& open() const { return m_open; }

private:
    const OpenState& m_open;
};
