// The raw developer process: LibRaw's parse and development of the player's raw frames run here,
// where a crash or a hang ends this process alone. The player starts one per decoding thread
// with the socket pair's end as descriptor 3 and its own process id as the argument.
#include "readers/framefolder/development/RawDeveloperProtocol.h"
#include "readers/framefolder/development/RawDeveloperWorker.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    using pellix::RawDeveloperWorker;
    // Ends with the thread that started it, however the player ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 2 || std::to_string(::getppid()) != argv[1]) {
        return 2;
    }
    const char* fault = std::getenv("PELLIX_RAW_DEVELOPER_FAULT");
    auto mode = RawDeveloperWorker::Fault::None;
    if (fault && std::strcmp(fault, "abort") == 0) {
        mode = RawDeveloperWorker::Fault::Abort;
    } else if (fault && std::strcmp(fault, "hang") == 0) {
        mode = RawDeveloperWorker::Fault::Hang;
    }
    return RawDeveloperWorker(pellix::RawDeveloperProtocol::kSocket, mode).serve();
}
