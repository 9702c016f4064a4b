#pragma once

#include "platform/LocationSource.h"

#include <vector>

// A location source the test answers by hand: requests wait in `pending` until answer() is called.
class FakeLocationSource final : public LocationSource {
public:
    void requestFix(Done done) override { pending.push_back(std::move(done)); }

    // Answers the oldest waiting request.
    void answer(const Answer& answer)
    {
        if (pending.empty())
            return;
        Done done = std::move(pending.front());
        pending.erase(pending.begin());
        done(answer);
    }
    static Answer fix(double latitude, double longitude)
    {
        return { Answer::Kind::fix, latitude, longitude, {} };
    }

    std::vector<Done> pending;
};
