/*
 * Produces LUT text from a colour function and stores it in files for the tests. The folder is
 * made on the first write and goes away with the process, so returned paths are good only while
 * the program runs.
 */
#include "color/LUTTestFiles.h"

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <unistd.h>

namespace pellix::test {

namespace {

// The folder of this test run, removed when the program ends.
struct TemporaryFolder {
    std::filesystem::path path =
            std::filesystem::temp_directory_path() / fmt::format("pellix-color-{}", getpid());
    TemporaryFolder() { std::filesystem::create_directories(path); }
    ~TemporaryFolder()
    {
        std::error_code ec;
        // The error code overload keeps a failed removal from throwing out of a destructor.
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

std::filesystem::path writeLUTFile(const std::string& name, const std::string& content)
{
    static std::atomic<int> counter{0};
    static const TemporaryFolder folder;
    const auto& dir = folder.path;
    // The counter keeps paths distinct when a name is used again.
    const auto path = dir / fmt::format("{}-{}", counter++, name);
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string cubeText(int edge, int maxCode, const std::function<RGB(RGB)>& f, bool blueFastest)
{
    return cubeTextInOrder(edge, maxCode, f, blueFastest ? std::array{2, 1, 0} : std::array{0, 1, 2});
}

std::string cubeTextInOrder(int edge, int maxCode, const std::function<RGB(RGB)>& f,
                            std::array<int, 3> fastestToSlowest)
{
    std::string text;
    // The edge must be at least 2, since 1 would divide zero by zero.
    auto sample = [&](int i) { return static_cast<double>(i) / (edge - 1); };
    auto format = [&](double v) {
        return maxCode > 0 ? fmt::format("{}", std::lround(v * maxCode)) : fmt::format("{:.6f}", v);
    };
    for (int slow = 0; slow < edge; ++slow)
        for (int mid = 0; mid < edge; ++mid)
            for (int fast = 0; fast < edge; ++fast) {
                double in[3];
                // The order array sends each loop to its channel: with {2, 1, 0} the inner loop
                // drives blue.
                in[fastestToSlowest[0]] = sample(fast);
                in[fastestToSlowest[1]] = sample(mid);
                in[fastestToSlowest[2]] = sample(slow);
                const RGB out = f(RGB{in[0], in[1], in[2]});
                text += fmt::format("{} {} {}\n", format(out.r), format(out.g), format(out.b));
            }
    return text;
}

RGB identity(RGB c)
{
    return c;
}

} // namespace pellix::test
