/*
 * Answers the access question with a constant, without asking the system.
 */
#include "platform/ScreenCapture.h"

namespace ScreenCapture {

bool allowed()
{
    return true;
}

void request()
{
}

}
