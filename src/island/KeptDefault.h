#pragma once

#include "platform/UserDefaults.h"

#include <cstdint>
#include <optional>

// One reading of the defaults, kept until they are written again: a setting the frame reads every tick
// costs a lookup and a parse only after a write. The revision is taken before the read, so a write that
// lands during it is read again the next time.
template <typename T> class KeptDefault {
public:
    template <typename Read> const T& get(const UserDefaults& defaults, Read read)
    {
        const std::uint64_t writes = defaults.revision();
        if (!m_value || m_defaults != &defaults || m_writes != writes) {
            m_value.emplace(read(defaults));
            m_defaults = &defaults;
            m_writes = writes;
        }
        return *m_value;
    }

private:
    std::optional<T> m_value;
    const UserDefaults* m_defaults = nullptr;
    std::uint64_t m_writes = 0;
};
