#pragma once
// A program's standard streams as its caller gave them: whether what it printed arrived.
#include <optional>
#include <string>

namespace platform {

// Call first thing in main. A standard stream the caller closed (`>&-`) is taken by /dev/null
// opened the other way round, so that using it fails as it would have, and no file the program
// opens later can take its number and receive the program's output. A reader that goes away
// (`| head -1`) makes the writes that follow fail, as a full disk does, instead of ending the
// program where it stands (SIGPIPE is ignored): the program finishes its work, cleans up after
// itself and says that its output was lost.
void holdClosedStandardStreams();

// Flushes standard output (std::cout and the C stream beneath it). nullopt when everything
// printed so far was written; otherwise why it was not ("standard output is closed", "standard
// output could not be written: No space left on device").
std::optional<std::string> standardOutputProblem();

}  // namespace platform
