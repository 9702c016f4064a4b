#pragma once

#include <utility>

// A field of a view-model that its observers watch: assigning a value equal to the current one does
// nothing, any other value is stored and the owner's signal for the field is emitted. So a refresh that
// finds nothing new emits nothing, and the views are not rebuilt every second.
template <typename Owner, typename T> class Published {
public:
    using Signal = void (Owner::*)();

    Published(Owner* owner, Signal signal)
        : m_owner(owner)
        , m_signal(signal)
    {
    }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return m_value; }

    // True when the value changed (and the signal went out).
    bool assign(T value)
    {
        if (m_value == value)
            return false;
        m_value = std::move(value);
        (m_owner->*m_signal)();
        return true;
    }

    // A write through a view's binding: stored and announced even when equal.
    void announce(T value)
    {
        m_value = std::move(value);
        (m_owner->*m_signal)();
    }

    // The value a new model starts from: nobody observes yet, so nothing is announced.
    void initialize(T value) { m_value = std::move(value); }

private:
    Owner* m_owner;
    Signal m_signal;
    T m_value {};
};
