#pragma once

// The closed island's readouts in the running program: their data from the weather centre and the
// system sampler, and the display's hold on both.
namespace ProgramReadouts {

// Installs the readouts' sources and the display's services for the process. Once per process, before
// the first island shows; later calls do nothing.
void install();

}
