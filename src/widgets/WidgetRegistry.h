#pragma once

#include "widgets/IslandWidget.h"
#include "widgets/WidgetKind.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

// Builds the object of one kind from the kind's fields. Each widget family installs the factory of its
// kinds at start; a kind without one is a PlainWidget.
using WidgetFactory = std::function<std::unique_ptr<IslandWidget>(const WidgetFields&)>;

// One object per kind, in kind order, built once from the factories. The registry holds the program's
// set; tests build their own.
class WidgetSet {
public:
    using Factories = std::array<WidgetFactory, WidgetKinds::allCases.size()>;

    explicit WidgetSet(const Factories& factories = {});
    ~WidgetSet();
    WidgetSet(const WidgetSet&) = delete;
    WidgetSet& operator=(const WidgetSet&) = delete;

    const std::vector<IslandWidget*>& all() const { return m_all; }
    // Every kind has an object, so there is always one.
    IslandWidget& widget(WidgetKind kind) const { return *m_byKind[static_cast<std::size_t>(kind)]; }

private:
    std::vector<std::unique_ptr<IslandWidget>> m_objects;
    std::vector<IslandWidget*> m_all;
    std::array<IslandWidget*, WidgetKinds::allCases.size()> m_byKind {};
};

// The one object of every widget kind, handed out by kind. Built on first use and never changed, so
// widgets can keep state in their own fields. Main thread only.
namespace WidgetRegistry {

// The stored fields of each kind's object, in kind order.
const std::array<WidgetFields, WidgetKinds::allCases.size()>& table();
const WidgetFields& fields(WidgetKind kind);

// Sets the factory of a kind. Only before the objects are built: once built they live as they are, so
// a late factory is refused (false).
bool installFactory(WidgetKind kind, WidgetFactory factory);

const std::vector<IslandWidget*>& all();
IslandWidget& widget(WidgetKind kind);
IslandWidget& terminals();
const WidgetSet& set();

}
