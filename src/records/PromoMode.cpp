#include "records/PromoMode.h"

#include "records/Environment.h"

bool Promo::on()
{
    return environmentValue("TARNLIGHT_PROMO") == "1";
}
