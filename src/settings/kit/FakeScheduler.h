#pragma once

#include "settings/kit/KitServices.h"

#include <algorithm>
#include <memory>
#include <vector>

// A scheduler whose clock moves only when told: advance() runs, in time order, every task due by then.
class FakeScheduler : public Scheduler {
public:
    std::unique_ptr<ScheduledTask> after(double seconds, std::function<void()> work) override
    {
        auto entry = std::make_shared<Entry>(Entry { m_now + seconds, m_sequence++, std::move(work), false });
        m_entries.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    double now() const { return m_now; }
    void advance(double seconds)
    {
        double until = m_now + seconds;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (auto& e : m_entries) {
                if (!e->done && e->due <= until + 1e-9 && (!next || e->due < next->due))
                    next = e;
            }
            if (!next)
                break;
            next->done = true;
            m_now = std::max(m_now, next->due);
            next->work();
        }
        m_now = until;
        std::erase_if(m_entries, [](const auto& e) { return e->done; });
    }
    int pending() const
    {
        return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return !e->done; }));
    }

private:
    struct Entry {
        double due;
        long sequence;
        std::function<void()> work;
        bool done;
    };
    class Handle : public ScheduledTask {
    public:
        explicit Handle(std::shared_ptr<Entry> entry)
            : m_entry(std::move(entry))
        {
        }
        void cancel() override { m_entry->done = true; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    double m_now = 0;
    long m_sequence = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};
