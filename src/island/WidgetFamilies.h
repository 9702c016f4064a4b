#pragma once

// Installs the factory of every widget family that has joined, before the registry builds its objects.
void installWidgetFamilies();
