#pragma once

#include "settings/kit/BrandSwitch.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QWidget;
class RowToggle;

// Rows the island cards share.
namespace CardRows {

// A labelled row: the label at the left, the control at the right end, vertically centred.
QWidget* labeled(QWidget* label, QWidget* control);
// A row of a title key looked up now and a control; the control goes under the title where the row
// is too short for both side by side.
QWidget* labeled(const QString& titleKey, QWidget* control);
// A switch labelled by a RowText of the title and detail keys; the switch is named after the title.
RowToggle* toggle(const QString& titleKey, std::optional<QString> detailKey, BoolBinding binding);
// A picker whose label is not shown: the label is only its accessible name. Items are (title key, raw
// value); titles are looked up now.
QComboBox* picker(const QString& labelKey, const std::vector<std::pair<QString, QString>>& items);
// Shows the item holding `raw`; none when no item does (an unknown stored value).
void select(QComboBox* picker, const QString& raw);
// A row that puts its widgets left to right with flexible space between them, the trailing one under
// the leading one, at the right end, where the row is too short for both.
QWidget* spread(QWidget* leading, QWidget* trailing);

}
