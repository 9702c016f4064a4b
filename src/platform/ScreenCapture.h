#pragma once

// Whether this program may read what other windows show (their titles, for the terminal rows), asked by
// the launch log, the settings and the first-run wizard alike.
namespace ScreenCapture {

// X11 lets every client read window titles and pixels: always true.
bool allowed();
// Asks the user for the access once. X11 has nothing to ask: does nothing.
void request();

}
