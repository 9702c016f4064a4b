#pragma once

#include "foundation/ProviderID.h"
#include "quota/TokenSeries.h"

#include <QColor>
#include <map>
#include <string>
#include <vector>

// The colours of the token chart's models: each provider has a family, and its models take the
// family's colours in turn, largest model first. Providers without a family are gray.
namespace ModelPalette {

// Codex, Claude and Grok; no other provider has one.
const std::map<ProviderID, std::vector<QColor>>& families();
// The standard gray, for providers without a family.
QColor gray();
// Model name to colour, over totals in the token statistics' order. The count runs per provider, so
// the first Claude model has the first Claude colour whatever came before it; a name met twice takes
// the later colour.
std::map<std::string, QColor> colors(const std::vector<TokenModelTotal>& models);

}
