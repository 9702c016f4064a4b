#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// The public agent samples: the folder $TARNLIGHT_SAMPLES_DIR names when it is set and not empty, else
// the one beside the repository. Read when asked, so a clone placed elsewhere points its built tests at
// them without configuring again.
std::filesystem::path samplesDir();

// Whether the samples have the folder `sub`. A test that reads them skips when not; each such test is
// counted, and the test program ends with one line saying how many skipped for want of the samples.
// With TARNLIGHT_REQUIRE_SAMPLES=1 (continuous integration sets it) a missing folder fails the test
// instead: a run that skipped them would otherwise look complete.
bool haveSamples(const std::string& sub);

}
