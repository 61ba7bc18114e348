// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a recording, through the reader the
// programs use (libsndfile and soxr behind it) and through our own PCM WAV
// reader. Either may refuse the file with a RecordingError; anything else
// that escapes, a crash or a sanitizer report is a fault.

#include "platform/recording/pcmwave.h"
#include "platform/recording/recording.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The bytes live in one memory file the readers open by name, as they
// would open a recording on disk.
const std::string& pathFor(const std::uint8_t* data, std::size_t size)
{
    static const int fd = ::memfd_create("recording", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0)
        std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    return path;
}

template <typename Reader>
void readAll(const std::string& path)
{
    try {
        Reader reader(path);
        std::vector<std::int16_t> first(4096);
        std::vector<std::int16_t> block(4096);
        const std::size_t got = reader.read(first.data(), first.size());
        while (reader.read(block.data(), block.size()) > 0) {
        }
        // Back at the start, the same first samples come again: the
        // recording input loops this way.
        reader.rewind();
        if (reader.read(block.data(), block.size()) != got
            || !std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(got), block.begin()))
            std::abort();
    } catch (const korvelo::RecordingError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = pathFor(data, size);
    readAll<korvelo::RecordingStream>(path);
    readAll<korvelo::PcmWaveReader>(path);
    return 0;
}
