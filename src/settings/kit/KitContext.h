#pragma once

#include "settings/SettingsPages.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <optional>

class QWidget;

enum class ColorScheme { light, dark };

// The part of the settings model a page reads: its header data and the one outside control of its
// scroll position. The request is consumed by the page that scrolls, so the same one can come again.
class PageModel : public QObject {
    Q_OBJECT
public:
    explicit PageModel(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual PageSpec pageSpec(SettingsPane pane) const = 0;
    virtual std::optional<QString> scrollRequest() const = 0;
    virtual void setScrollRequest(std::optional<QString> request) = 0;

signals:
    void scrollRequestChanged();
};

// What the kit's views read from further up the widget tree.
struct SettingsContext {
    ColorScheme scheme = ColorScheme::light;
    // Pages below it take the embedded layout: no header, no scroll area of their own.
    bool embedded = false;
    PageModel* model = nullptr;

    bool dark() const { return scheme == ColorScheme::dark; }
    friend bool operator==(const SettingsContext&, const SettingsContext&) = default;
};

// The context of the nearest widget up the tree (the widget itself included) that was given one; the
// default context when none was.
SettingsContext settingsContext(const QWidget* widget);
// Gives the widget and everything below it this context. Setting the same value again repaints nothing.
void setSettingsContext(QWidget* widget, const SettingsContext& context);
