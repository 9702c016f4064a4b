#pragma once

// Everything the island's widgets draw with, in one include.
#include "foundation/DrawOpacity.h"
#include "foundation/IconCache.h"
#include "foundation/ImageDrawing.h"
#include "foundation/Indicators.h"
#include "foundation/Palette.h"
#include "foundation/Plates.h"
#include "foundation/SymbolCache.h"
#include "foundation/TextMeasure.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"
