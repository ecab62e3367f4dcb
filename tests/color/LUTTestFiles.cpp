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
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

std::filesystem::path writeLUTFile(const std::string& name, const std::string& content)
{
    static std::atomic<int> counter{0};
    static const TemporaryFolder folder;
    const auto& dir = folder.path;
    const auto path = dir / fmt::format("{}-{}", counter++, name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string cubeText(int edge, int maxCode, const std::function<RGB(RGB)>& f, bool blueFastest)
{
    std::string text;
    auto sample = [&](int i) { return static_cast<double>(i) / (edge - 1); };
    auto format = [&](double v) {
        return maxCode > 0 ? fmt::format("{}", std::lround(v * maxCode)) : fmt::format("{:.6f}", v);
    };
    for (int slow = 0; slow < edge; ++slow)
        for (int mid = 0; mid < edge; ++mid)
            for (int fast = 0; fast < edge; ++fast) {
                const RGB in = blueFastest ? RGB{sample(slow), sample(mid), sample(fast)}
                                           : RGB{sample(fast), sample(mid), sample(slow)};
                const RGB out = f(in);
                text += fmt::format("{} {} {}\n", format(out.r), format(out.g), format(out.b));
            }
    return text;
}

RGB identity(RGB c)
{
    return c;
}

} // namespace pellix::test
