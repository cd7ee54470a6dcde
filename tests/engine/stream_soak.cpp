// The long real-time stream of scripts/soak.sh: streams for the given seconds at 125 kS/s on the virtual
// board, then prints one line with the underruns and dry wake-ups read before the stop request.
// Usage: stream_soak SECONDS
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/str_to_int.h"
#include "tests/engine/realtime_soak.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: stream_soak SECONDS\n");
        return 2;
    }
    try {
        const std::int32_t seconds = platform::StrToInt(argv[1]);
        if (seconds <= 0) throw std::invalid_argument("the time must be at least one second");
        std::printf("%s\n", SoakLine(RunRealtimeSoak(std::chrono::seconds(seconds), 0)).c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "stream_soak: %s\n", error.what());
        return 2;
    }
}
