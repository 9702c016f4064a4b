#pragma once

#include <optional>

class QDBusConnection;

// Whether motion is reduced: shortened or removed tweens, fades instead of slides, frozen decorations.
// A forced value decides (the promo film forces it off); otherwise the desktop's "enable-animations"
// setting does, read through the settings portal: reduced when it is false, not reduced without a
// portal. Main thread only.
namespace ReduceMotion {

std::optional<bool> forced();
void setForced(std::optional<bool> value);

// The desktop's wish as last heard from the portal; false until it answers.
bool systemSetting();
void setSystemSetting(bool reduced);

bool on();

// Starts following the portal on the session bus (or the given one): one asynchronous read, then its
// change signal. The first call starts it; later calls do nothing. Without a bus nothing happens.
void watchPortal();
void watchPortal(const QDBusConnection& bus);

}
