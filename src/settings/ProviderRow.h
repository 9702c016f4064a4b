#pragma once

#include "foundation/ProviderID.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class Badge;
class KitButton;
class KitTween;
class QAbstractButton;
class FlowLayout;
class SettingsModel;
class Underlay;

// One quota provider's tile on the AI tools page: its badge, name and maker, a check mark that adds it
// to the island's providers or takes it out, whether it is installed, whether its quota can be read, and
// for a chosen provider that is not first a link that makes it the one the closed island shows. The
// tile lights up under the pointer; its tooltip is where the tool was found.
class ProviderRow : public QWidget {
public:
    static constexpr double radius = 12;
    static constexpr int padding = 12;

    ProviderRow(SettingsModel& model, ProviderID provider, QWidget* parent = nullptr);

    ProviderID provider() const { return m_provider; }
    bool selected() const { return m_selected; }
    bool installed() const { return m_installed; }
    bool hovered() const { return m_hover; }
    // 0 at rest, 1 fully lit, animated.
    double hoverAmount() const;
    QAbstractButton* checkButton() const;
    QAbstractButton* focusLink() const;
    // The install and quota badges, for their texts (their accessible names).
    QWidget* installBadge() const;
    QWidget* quotaBadge() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Shows the model's values again; touches nothing that did not change.
    void update();

    // The tile's names and badge, fixed per provider.
    static QString displayName(ProviderID provider);
    static QString maker(ProviderID provider);
    static QString quotaBadgeText(ProviderID provider);
    static QColor quotaBadgeColor(ProviderID provider);
    // The help text for where a tool was found: the path with a leading home folder written "~".
    static QString helpText(const std::optional<QString>& path, const QString& home);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void setHover(bool hover);

    SettingsModel& m_model;
    ProviderID m_provider;
    bool m_selected = false;
    bool m_installed = false;
    bool m_hover = false;
    bool m_built = false;
    KitTween* m_tween;
    Underlay* m_shadow;
    KitButton* m_check;
    KitButton* m_link;
    FlowLayout* m_badges;
    Badge* m_installedBadge;
    Badge* m_missingBadge;
    Badge* m_quotaBadge;
};
