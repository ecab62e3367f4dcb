/*
 * Writes lookup tables as text files, builds colour transformers from them and compares the pixels
 * they produce with values computed directly in the test. A text goes through buildFromText to
 * build, which hands back what the completion received, or null. The tests then fill an ARGB
 * buffer from a pattern function, correct it in place or into another buffer, and read pixels
 * back. The RGB look functions serve twice: they generate the rows of a cube and later give the
 * colours expected from it. One-dimensional and cubic transformers are mostly driven through the
 * same base interface.
 */
#include "base/Dictionary.h"
#include "base/Log.h"
#include "color/ARGBTestBuffers.h"
#include "color/CCFCubicColorTransformer.h"
#include "color/LUTTestFiles.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace pellix {
namespace {

using test::allColoursBuffer;
using test::allColoursPixel;
using test::cubeText;
using test::identity;
using test::makeARGBBuffer;
using test::Pixel;
using test::pixelAt;
using test::RGB;
using test::writeLUTFile;

// Calls line for 0 up to count - 1 and ends each result with a newline, so a row's index is also
// its entry number in the table.
std::string rows(int count, const std::function<std::string(int)>& line)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line(i) + "\n";
    return text;
}

// Returns the transformer, or null when the file yields none. The completion writes to locals of
// this function by reference, which is sound only because it runs before the build call returns;
// the count checks that it ran, and ran once.
std::shared_ptr<CCFColorTransformer> build(const std::filesystem::path& path)
{
    std::shared_ptr<CCFColorTransformer> result;
    int calls = 0;
    CCFColorTransformer::asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(
            path, [&](std::shared_ptr<CCFColorTransformer> t) {
                ++calls;
                result = std::move(t);
            });
    EXPECT_EQ(calls, 1) << "the completion runs once, before the build returns";
    return result;
}

// Gives null when the text holds no usable table, so callers assert the result before they
// dereference it.
std::shared_ptr<CCFColorTransformer> buildFromText(const std::string& text)
{
    return build(writeLUTFile("lut.cube", text));
}

RGB invert(RGB c)
{
    return {1 - c.r, 1 - c.g, 1 - c.b};
}
// Each output mostly its own input, with some of the others mixed in.
RGB mixChannels(RGB c)
{
    // The terms of each output add up to 0.95, 0.95 and 0.97 for white, so no output leaves 0 to 1
    // and no clipping disturbs the comparison.
    return {0.05 + 0.7 * c.r + 0.2 * c.g, 0.05 + 0.1 * c.r + 0.7 * c.g + 0.1 * c.b,
            0.02 + 0.15 * c.g + 0.8 * c.b};
}
// Curves per channel, blue flat.
RGB curvesWithFlatBlue(RGB c)
{
    // Since blue is constant, its column says nothing about which input is blue. Only the red and
    // green columns can show the row order.
    return {c.r * c.r, 1 - (1 - c.g) * (1 - c.g), 0.4};
}
// Bright reds lift blue: blue's output starts to change partway along the red axis.
RGB blueLiftedByBrightReds(RGB c)
{
    // Red at or below 0.5 adds nothing; red at 1 adds 0.15, so full blue lands on 1 without
    // clipping. In a 17-point cube the bend at 0.5 falls on sample 8 (8/16), so blending between
    // samples still follows it.
    return {c.r, c.g, 0.85 * c.b + 0.3 * std::max(0.0, c.r - 0.5)};
}
// Monochrome looks: every output a tint of the picture's luma.
double luma(RGB c)
{
    // These are the Rec. 709 weights. They add up to 1, so white has luma 1, and green carries
    // over 70 percent of it.
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}
// All three outputs are multiples of luma, so each one changes most along green. The column that
// changes most with an input therefore does not tell which channel that input is.
RGB sepia(RGB c)
{
    return {luma(c), 0.9 * luma(c), 0.7 * luma(c)};
}
RGB warmBlackAndWhite(RGB c)
{
    // The three outputs differ by about one percent at most. The limit on red matters only where
    // luma is above about 0.995, since 1.005 times that passes 1.
    return {std::min(1.0, 1.005 * luma(c)), luma(c), 0.995 * luma(c)};
}
RGB coolBlackAndWhite(RGB c)
{
    // The mirror of the warm look: red is lowered and blue is raised and limited.
    return {0.995 * luma(c), luma(c), std::min(1.0, 1.005 * luma(c))};
}
RGB cyanotype(RGB c)
{
    // Over the whole luma range red runs from 0.05 to 0.30, green from 0.20 to 0.75 and blue from
    // 0.45 to 1, so no output reaches 0 and their slopes differ.
    return {0.05 + 0.25 * luma(c), 0.2 + 0.55 * luma(c), 0.45 + 0.55 * luma(c)};
}

TEST(CCFColorTransformer, BuildsTheKindOfTransformerTheFileHolds)
{
    enum Kind { None, OneDimensional, Cubic };
    struct Case {
        std::string name;
        std::string text; // empty name of a file that does not exist when missing is set
        Kind kind;
        bool missing = false;
    };
    // The binary text passes its length, 10, because a plain string literal would be cut at the
    // zero byte. 1024 rows are no cube, as 10^3 is 1000 and 11^3 is 1331. 4096 rows are 16^3 and
    // could pass for a cube by count, yet with the one-dimensional declaration they must give a
    // one-dimensional transformer.
    const Case cases[] = {
            {"missing file", "", None, true},
            {"empty file", "", None},
            {"words only", "TITLE \"x\"\nLUT_3D_SIZE 2\n", None},
            {"binary", std::string("\xff\xfe\x00\x01 1 2 3", 10), None},
            {"1024 rows of three numbers", rows(1024, [](int i) { return fmt::format("{0} {0} {0}", i); }),
             OneDimensional},
            {"33-point cube", "LUT_3D_SIZE 33\n" + cubeText(33, 0, identity), Cubic},
            {"4096 rows declared one-dimensional",
             "LUT_1D_SIZE 4096\n" + rows(4096, [](int i) { return fmt::format("{0} {0} {0}", i / 4095.0); }),
             OneDimensional},
            {"4096 single numbers", rows(4096, [](int i) { return fmt::format("{}", i); }), OneDimensional},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto transformer = c.missing ? build("/nonexistent/pellix/look.cube") : buildFromText(c.text);
        EXPECT_EQ(transformer != nullptr, c.kind != None);
        // dynamic_cast of a null pointer gives null, so the cases that build nothing pass through
        // this check as not cubic.
        EXPECT_EQ(dynamic_cast<CCFCubicColorTransformer*>(transformer.get()) != nullptr, c.kind == Cubic);
    }
    // An empty completion must be accepted; calling an empty std::function would throw and fail
    // the test.
    CCFColorTransformer::asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(
            writeLUTFile("x.cube", cubeText(2, 0, identity)), {});
}

TEST(CCFColorTransformer, TravelsInADictionaryAsAnObject)
{
    Dictionary options;
    // The lookup goes by the object's real type: a cube is found both as the base and as the cubic
    // class, while the one-dimensional transformer is not handed out as a cubic one.
    options.set("colorTransformer", buildFromText(cubeText(2, 0, identity)));
    options.set("oneDimensional", buildFromText(rows(256, [](int i) { return fmt::format("{}", i); })));
    EXPECT_TRUE(options.object<CCFColorTransformer>("colorTransformer"));
    EXPECT_TRUE(options.object<CCFCubicColorTransformer>("colorTransformer"));
    EXPECT_TRUE(options.object<CCFColorTransformer>("oneDimensional"));
    EXPECT_FALSE(options.object<CCFCubicColorTransformer>("oneDimensional"));
}

// Runs the transformer over every 8-bit colour; each must become exactly expected(input).
void expectAllColours(const CCFColorTransformer& transformer, const std::function<Pixel(Pixel)>& expected)
{
    // 4096 x 4096 is 2^24 pixels, one for each 8-bit colour.
    const auto buffer = allColoursBuffer();
    ASSERT_TRUE(buffer);
    transformer.transformColorsInPixelBuffer(*buffer);
    int failures = 0;
    // Both loops stop after five failures, so a wholly wrong transformer does not print millions
    // of messages.
    for (size_t y = 0; y < 4096 && failures < 5; ++y)
        for (size_t x = 0; x < 4096 && failures < 5; ++x) {
            const Pixel in = allColoursPixel(x, y);
            const Pixel want = expected(in);
            const Pixel got = pixelAt(*buffer, x, y);
            // Alpha is compared with the input on its own, so it has to survive the correction
            // whatever expected returns for it.
            if (got != want || got.a != in.a) {
                ++failures;
                ADD_FAILURE() << fmt::format("in {} {} {} got {} {} {} a {} want {} {} {}", in.r, in.g, in.b,
                                             got.r, got.g, got.b, got.a, want.r, want.g, want.b);
            }
        }
}

TEST(CCFColorTransformer, IdentityTablesLeaveEveryColourUnchanged)
{
    struct Case {
        std::string name;
        std::string text;
    };
    // The sizes are picked so that most bytes fall between samples: 17 rows put them 255/16, about
    // 15.9, apart, and the 2-point cube has only its eight corners. Codes are rounded too, as
    // 4095/16 is not whole, and yet each result must be exact. In the 1200-row table the largest
    // product, 1199 * 65535, still fits an int, and the division drops less than one 16-bit code,
    // far below an 8-bit step of 257.
    const Case cases[] = {
            {"1D fractions, 1024 rows",
             rows(1024, [](int i) { return fmt::format("{0} {0} {0}", i / 1023.0); })},
            {"1D 8-bit codes", rows(256, [](int i) { return fmt::format("{0} {0} {0}", i); })},
            {"1D 4096-entry column", rows(4096, [](int i) { return fmt::format("{}", i); })},
            {"1D 17 rows, fractions", rows(17, [](int i) { return fmt::format("{0} {0} {0}", i / 16.0); })},
            {"1D 1200 rows, 16-bit codes",
             rows(1200, [](int i) { return fmt::format("{0} {0} {0}", i * 65535 / 1199); })},
            {"cube 33, fractions", "TITLE \"id\"\nLUT_3D_SIZE 33\n" + cubeText(33, 0, identity)},
            {"cube 17, 12-bit codes", cubeText(17, 4095, identity)},
            {"cube 17, 12-bit codes, blue fastest", cubeText(17, 4095, identity, true)},
            {"cube 16, 10-bit codes", cubeText(16, 1023, identity)},
            {"cube 25, fractions", cubeText(25, 0, identity)},
            {"cube 32, fractions", cubeText(32, 0, identity)},
            {"cube 2, fractions", cubeText(2, 0, identity)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto transformer = buildFromText(c.text);
        ASSERT_TRUE(transformer);
        expectAllColours(*transformer, [](Pixel p) { return p; });
    }
}

TEST(CCFColorTransformer, KnownTablesGiveTheExpectedColours)
{
    // Turns a function on one byte into one on a pixel that keeps alpha. f is captured by value
    // because the parameter is gone by the time the returned lambda runs.
    auto eachChannel = [](uint8_t (*f)(uint8_t)) {
        return [f](Pixel p) { return Pixel{p.a, f(p.r), f(p.g), f(p.b)}; };
    };
    struct Case {
        std::string name;
        std::string text;
        std::function<Pixel(Pixel)> expected;
    };
    // In the entry choice case a byte x is widened to 4x + x/64. For 200 that is entry 803; 803 &
    // 3 is 3, the entry holds 768, and back at 8 bits that is 192. Widening by 4x alone would
    // always pick an entry holding 0. With the formula used, 255 reaches the last entry, 1023.
    const Case cases[] = {
            {"1D inversion at 10 bits",
             rows(1024, [](int i) { return fmt::format("{0} {0} {0}", 1023 - i); }),
             eachChannel([](uint8_t x) { return static_cast<uint8_t>(255 - x); })},
            // Entry i holds (i & 3) << 8, so the output shows which entry a byte was widened to.
            {"1D 10-bit entry choice",
             rows(1024, [](int i) { return fmt::format("{0} {0} {0}", (i & 3) << 8); }),
             eachChannel([](uint8_t x) { return static_cast<uint8_t>(((4 * x + x / 64) & 3) << 6); })},
            {"1D separate channels", rows(256, [](int i) { return fmt::format("{} {} 0", 255 - i, i / 2); }),
             [](Pixel p) {
                 // The halving is an integer division here and in the rows, so green 201 gives 100
                 // in both.
                 return Pixel{p.a, static_cast<uint8_t>(255 - p.r), static_cast<uint8_t>(p.g / 2), 0};
             }},
            {"cube 33 inversion", "LUT_3D_SIZE 33\n" + cubeText(33, 0, invert),
             [](Pixel p) {
                 return Pixel{p.a, uint8_t(255 - p.r), uint8_t(255 - p.g), uint8_t(255 - p.b)};
             }},
            {"cube 17 inversion, 12-bit codes, blue fastest", cubeText(17, 4095, invert, true),
             [](Pixel p) {
                 // Here the outputs fall along their own inputs, and the blue-fastest order has to
                 // be recognised from falling columns as well as from rising ones.
                 return Pixel{p.a, uint8_t(255 - p.r), uint8_t(255 - p.g), uint8_t(255 - p.b)};
             }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto transformer = buildFromText(c.text);
        ASSERT_TRUE(transformer);
        expectAllColours(*transformer, c.expected);
        // One colour at a time, at 8 bits, gives the same colours.
        for (int v : {0, 37, 128, 255}) {
            const Pixel in{0, uint8_t(v), uint8_t(255 - v), uint8_t(v / 2)};
            int r = in.r, g = in.g, b = in.b;
            // The values are corrected in place through the pointers, and 8 is their bit depth.
            // With v = 37 the input is 37, 218, 18, and an inversion gives 218, 37, 237.
            transformer->correctRedValue(&r, &g, &b, 8);
            const Pixel want = c.expected(in);
            EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{want.r, want.g, want.b})) << v;
        }
    }
}

// A cube text does not say which input channel its rows step fastest. It is read red fastest,
// the format's own order, unless its rows plainly show another: the same look that keeps its
// channels reads alike in every order, and a look whose outputs all follow one mix of the inputs
// (a tinted monochrome) reads red fastest. (A table that only permutes channels cannot be told
// from an identity written in another order, so none here.)
TEST(CCFCubicColorTransformer, CubesAreReadRedFastestUnlessTheirRowsPlainlyShowAnotherOrder)
{
    // A spread of colours, then the corners of the cube (black, the primaries and secondaries, white).
    const auto inputAt = [](size_t x, size_t y) {
        // Blue wraps modulo 256, so it varies apart from red and green: x = 100, y = 50 gives
        // 1350, stored as 70.
        if (y < 256)
            return Pixel{0x5A, uint8_t(x), uint8_t(y), uint8_t(x * 7 + y * 13)};
        // The low three bits of x pick the corner: x = 3 is red and green at full, which is
        // yellow. The eight corners repeat along the row, so the check below reads only the first
        // eight pixels of it.
        return Pixel{0x5A, uint8_t(x & 1 ? 255 : 0), uint8_t(x & 2 ? 255 : 0), uint8_t(x & 4 ? 255 : 0)};
    };
    // Input channels (0 red, 1 green, 2 blue) from fastest to slowest; red fastest first.
    using Order = std::array<int, 3>;
    const std::vector<Order> redFastest = {{0, 1, 2}};
    // All six arrangements of the three channels; {2, 1, 0} means blue steps fastest and red
    // slowest.
    const std::vector<Order> everyOrder = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}};
    const struct {
        const char* name;
        RGB (*transform)(RGB);
        int edge, maxCode;
        std::vector<Order> orders;
    } cases[] = {
            {"channel mixing, 12-bit codes", mixChannels, 17, 4095, everyOrder},
            {"curves, flat blue, fractions", curvesWithFlatBlue, 33, 0, everyOrder},
            {"blue lifted by bright reds", blueLiftedByBrightReds, 17, 0, everyOrder},
            {"sepia", sepia, 33, 0, redFastest},
            {"warm black and white, 12-bit codes", warmBlackAndWhite, 17, 4095, redFastest},
            {"cool black and white", coolBlackAndWhite, 33, 0, redFastest},
            {"cyanotype, 10-bit codes", cyanotype, 17, 1023, redFastest},
            {"identity", identity, 33, 0, redFastest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& order : c.orders) {
            SCOPED_TRACE(fmt::format("fastest to slowest {} {} {}", order[0], order[1], order[2]));
            const auto transformer = std::dynamic_pointer_cast<CCFCubicColorTransformer>(
                    buildFromText(test::cubeTextInOrder(c.edge, c.maxCode, c.transform, order)));
            ASSERT_TRUE(transformer);
            // A slot is 2 for the channel that steps fastest and 0 for the slowest. For the order
            // {2, 1, 0}, blue must report 2, green 1 and red 0.
            const uint64_t slots[3] = {transformer->redSlowestDeltaToFastestIndex(),
                                       transformer->greenSlowestDeltaToFastestIndex(),
                                       transformer->blueSlowestDeltaToFastestIndex()};
            for (uint64_t position = 0; position < 3; ++position)
                EXPECT_EQ(slots[order[position]], 2 - position) << "channel " << order[position];
            const auto buffer = makeARGBBuffer(256, 257, 0, inputAt);
            transformer->transformColorsInPixelBuffer(*buffer);
            int failures = 0;
            for (size_t y = 0; y < 257 && failures < 5; ++y)
                for (size_t x = 0; x < (y < 256 ? 256 : 8) && failures < 5; ++x) {
                    const Pixel in = inputAt(x, y);
                    // The look is computed from the exact input, not from the cube's samples, so
                    // the difference includes rounded codes and blending between samples. The
                    // tolerance of 2 levels below allows for that.
                    const RGB out = c.transform({in.r / 255.0, in.g / 255.0, in.b / 255.0});
                    const double want[3] = {out.r * 255, out.g * 255, out.b * 255};
                    const Pixel got = pixelAt(*buffer, x, y);
                    const int gotRGB[3] = {got.r, got.g, got.b};
                    for (int k = 0; k < 3; ++k) {
                        // The counter rises only for a channel that is out of tolerance, because
                        // the right side of && is skipped otherwise. It counts channels, not
                        // pixels.
                        if (std::fabs(gotRGB[k] - want[k]) > 2 && failures++ < 5)
                            ADD_FAILURE() << fmt::format("in {} {} {} got {} {} {} want {:.1f} {:.1f} {:.1f}",
                                                         in.r, in.g, in.b, got.r, got.g, got.b, want[0],
                                                         want[1], want[2]);
                    }
                }
        }
    }
}

TEST(CCFColorTransformer, PaddedRowsAndShortBuffersAreCorrectedExactlyOnce)
{
    const auto oneDimensional =
            buildFromText(rows(256, [](int i) { return fmt::format("{0} {0} {0}", 255 - i); }));
    // Inversion undoes itself, which is what exposes a pixel corrected twice: 40 becomes 215 and
    // then 40 again, the uncorrected value. Both transformers invert, so one expectation serves
    // both.
    const auto cubic = buildFromText(cubeText(17, 4095, invert));
    ASSERT_TRUE(oneDimensional && cubic);
    struct Case {
        size_t width, height, bytesPerRow;
    };
    // The strides include padding that is not a whole number of rows: 92 bytes for 28 bytes of
    // pixels, 44 for 20 and 300 for 256. The tall cases have an odd 1081 rows, which cannot be
    // shared out evenly in halves.
    const Case cases[] = {
            {7, 1, 4 * 7 + 64}, {5, 3, 4 * 5 * 2 + 4}, {3, 2, 0}, {1, 1081, 0}, {64, 1081, 300}};
    for (const auto* transformer : {oneDimensional.get(), cubic.get()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{}x{} stride {}", c.width, c.height, c.bytesPerRow));
            auto pattern = [](size_t x, size_t y) {
                // The values wrap at 256, but red differs from row to row by 7, so a row read or
                // written at the wrong offset is noticed.
                return Pixel{uint8_t(x), uint8_t(y * 7 + x), uint8_t(x * 3), uint8_t(255 - y)};
            };
            const auto buffer = makeARGBBuffer(c.width, c.height, c.bytesPerRow, pattern);
            ASSERT_TRUE(buffer);
            transformer->transformColorsInPixelBuffer(*buffer);
            const auto* bytes = static_cast<const uint8_t*>(buffer->baseAddress());
            for (size_t y = 0; y < c.height; ++y) {
                for (size_t x = 0; x < c.width; ++x) {
                    const Pixel in = pattern(x, y);
                    const Pixel want{in.a, uint8_t(255 - in.r), uint8_t(255 - in.g), uint8_t(255 - in.b)};
                    ASSERT_EQ(pixelAt(*buffer, x, y), want) << x << "," << y;
                }
                // Starts after the last pixel and runs to the buffer's own stride. The padding
                // must still hold the 0xEE it had before the correction.
                for (size_t i = 4 * c.width; i < buffer->bytesPerRow(); ++i)
                    ASSERT_EQ(bytes[y * buffer->bytesPerRow() + i], 0xEE) << "padding of row " << y;
            }
        }
    }
}

TEST(CCFColorTransformer, CorrectsOneBufferIntoAnother)
{
    const auto transformer = buildFromText(cubeText(17, 4095, invert));
    ASSERT_TRUE(transformer);
    auto pattern = [](size_t x, size_t y) { return Pixel{7, uint8_t(x), uint8_t(y), 200}; };
    // The two buffers have the same size but strides of 40 and 100, so each has to be walked by
    // its own. The small one is a pixel narrower than the source and must be left as it was.
    const auto source = makeARGBBuffer(9, 4, 40, pattern);
    const auto destination = makeARGBBuffer(9, 4, 100, [](size_t, size_t) { return Pixel{1, 2, 3, 4}; });
    const auto small = makeARGBBuffer(8, 4, 0, [](size_t, size_t) { return Pixel{1, 2, 3, 4}; });
    transformer->transformColorsInPixelBuffer(*source, *destination);
    transformer->transformColorsInPixelBuffer(*source, *small);
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 9; ++x) {
            ASSERT_EQ(pixelAt(*source, x, y), pattern(x, y));
            // The destination keeps its own alpha, 1, rather than taking the source's 7. Its
            // colours are the inverted source, so blue is 255 - 200 = 55.
            ASSERT_EQ(pixelAt(*destination, x, y), (Pixel{1, uint8_t(255 - x), uint8_t(255 - y), 55}));
        }
    EXPECT_EQ(pixelAt(*small, 0, 0), (Pixel{1, 2, 3, 4}));
}

TEST(CCFColorTransformer, UnusualTablesNeverReadOutsideThemselves)
{
    // Tables that invite an index past the end: one whose codes stop at 1199 * 54 = 64746, two
    // with a single row, one with 17 rows, and a cube whose two samples sit at 300 and 700 of
    // 1023, leaving codes on both sides uncovered.
    std::vector<std::shared_ptr<CCFColorTransformer>> transformers = {
            buildFromText(rows(1200, [](int i) { return fmt::format("{0} {0} {0}", i * 54); })),
            buildFromText("0.5 0.25 1\n"),
            buildFromText("7 7 7\n"),
            buildFromText(rows(17, [](int i) { return fmt::format("{0} {0} {0}", i / 16.0); })),
            CCFCubicColorTransformer::cubicColorTransformerFromRGBDictionaries(
                    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}},
                    1, {300, 700}, 10),
    };
    for (const auto& transformer : transformers) {
        ASSERT_TRUE(transformer);
        const auto buffer = makeARGBBuffer(256, 1, 0, [](size_t x, size_t) {
            return Pixel{0, uint8_t(x), uint8_t(255 - x), uint8_t(x)};
        });
        transformer->transformColorsInPixelBuffer(*buffer);
        for (int depth : {1, 8, 16, 31}) {
            // Negative values and values far above the depth go in, and the results must still lie
            // between 0 and the depth's maximum.
            for (int value : {-5, 0, 1, 255, 65535, 0x7FFFFFFF}) {
                int r = value, g = value, b = value;
                transformer->correctRedValue(&r, &g, &b, depth);
                // The shift is done in 64 bits because at depth 31 the value 2^31 does not fit an
                // int; the maximum, 2^31 - 1, does.
                const int64_t maximum = (int64_t{1} << depth) - 1;
                EXPECT_TRUE(r >= 0 && r <= maximum && g >= 0 && g <= maximum && b >= 0 && b <= maximum)
                        << value << " at " << depth;
            }
        }
    }
    // Codes outside the samples take the first or last sample.
    const auto& clamped = static_cast<const CCFCubicColorTransformer&>(*transformers[4]);
    // Red 0 lies below sample 300 and takes the first cell. Red 255, which is 1023 at 10 bits,
    // lies above 700 and takes the last. The table's depth is 1, so its 1 comes out as 255.
    const auto buffer = makeARGBBuffer(2, 1, 0, [](size_t x, size_t) {
        return Pixel{9, uint8_t(x * 255), 0, 0};
    });
    clamped.transformColorsInPixelBuffer(*buffer);
    EXPECT_EQ(pixelAt(*buffer, 0, 0), (Pixel{9, 0, 0, 0}));
    EXPECT_EQ(pixelAt(*buffer, 1, 0), (Pixel{9, 255, 0, 0}));
}

TEST(CCFCubicColorTransformer, RefusesTablesItCannotIndex)
{
    const std::vector<CCFColorDictionary> eight(8);
    struct Case {
        std::vector<CCFColorDictionary> rows;
        uint64_t tableDepth;
        std::vector<int> shaper;
        uint64_t shaperDepth;
    };
    // Nine rows lie between 2^3 and 3^3. One row is 1^3, but an edge of one leaves no second
    // sample to blend with. The last three change only a depth, to 0, 23 and 33.
    const Case cases[] = {
            {std::vector<CCFColorDictionary>(9), 8, {0, 255}, 8}, // not a cube
            {std::vector<CCFColorDictionary>(1), 8, {0}, 8},      // one cell
            {eight, 8, {0, 128, 255}, 8},                         // shaper of another edge
            {eight, 8, {255, 0}, 8},                              // descending samples
            {eight, 8, {0, 300}, 8},                              // sample beyond the depth
            {eight, 8, {0, 255}, 0},
            {eight, 8, {0, 255}, 23},
            {eight, 33, {0, 255}, 8},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so the count below belongs to one refusal.
        LogCapture log;
        EXPECT_FALSE(CCFCubicColorTransformer::cubicColorTransformerFromRGBDictionaries(
                c.rows, c.tableDepth, c.shaper, c.shaperDepth));
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // The same eight rows with ordinary samples and depths are accepted, so the refusals above
    // come from the argument that was changed. At a depth of 8 there are 257 entries, one more
    // than the 256 codes.
    const auto made =
            CCFCubicColorTransformer::cubicColorTransformerFromRGBDictionaries(eight, 8, {0, 255}, 8);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->allNeededTablesHaveBeenConstructed());
    EXPECT_EQ(made->numberOfLowHighEntries(), 257u);
    EXPECT_EQ(made->cubicFaceLength(), 2u);
}

TEST(CCFColorTransformer, LeavesBuffersItCannotCorrectUnchanged)
{
    // Rows too short for 4-byte pixels, and a transformer made without tables.
    struct Case {
        std::shared_ptr<CCFColorTransformer> transformer;
        size_t bytesPerRow;
    };
    // Eight pixels need 32 bytes a row. The first case has half of that; the second has enough, so
    // there only the tables are lacking.
    const Case cases[] = {{buildFromText(cubeText(2, 0, invert)), 16},
                          {std::make_shared<CCFCubicColorTransformer>(), 32}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.transformer);
        auto buffer = PixelBuffer::createWithLayout(32, 8, 2, {{8, 2, c.bytesPerRow}});
        ASSERT_TRUE(buffer);
        std::memset(buffer->baseAddress(), 0x11, 2 * c.bytesPerRow);
        LogCapture log;
        c.transformer->transformColorsInPixelBuffer(*buffer);
        EXPECT_EQ(log.lines().size(), 1u);
        // With 16-byte rows, pixel 3 of row 1 is the last one inside the filled memory: it takes
        // bytes 28 to 31 of 32.
        EXPECT_EQ(pixelAt(*buffer, 3, 1), (Pixel{0x11, 0x11, 0x11, 0x11}));
    }
}

TEST(CCFColorTransformer, OneTransformerServesSeveralThreadsAtOnce)
{
    const auto transformer = buildFromText("LUT_3D_SIZE 33\n" + cubeText(33, 0, invert));
    ASSERT_TRUE(transformer);
    auto pattern = [](size_t x, size_t y) { return Pixel{1, uint8_t(x), uint8_t(y), uint8_t(x ^ y)}; };
    const auto reference = makeARGBBuffer(256, 256, 0, pattern);
    // The reference is corrected before any thread starts, so it shows what one undisturbed run
    // gives.
    transformer->transformColorsInPixelBuffer(*reference);

    std::vector<std::thread> threads;
    // One slot per thread, so no lock is needed; the slots are read after the joins.
    std::vector<int> mismatches(6, 0);
    for (size_t t = 0; t < mismatches.size(); ++t) {
        // t is captured by value because the loop changes it while earlier threads run. Each round
        // makes its own buffer, so the transformer is the object that the threads share and work
        // with at the same time.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                const auto buffer = makeARGBBuffer(256, 256, 0, pattern);
                transformer->transformColorsInPixelBuffer(*buffer);
                mismatches[t] +=
                        std::memcmp(buffer->baseAddress(), reference->baseAddress(), 256 * 256 * 4) != 0;
            }
        });
    }
    // The asynchronous form runs on the transformer's queue, with and without a completion.
    const auto first = makeARGBBuffer(256, 256, 0, pattern);
    const auto second = makeARGBBuffer(256, 256, 0, pattern);
    std::promise<void> done;
    transformer->asynchronuslyTransformColorsInPixelBuffer(first, {});
    // Only the second job reports back. The first buffer is compared once the second is done,
    // which relies on the queue finishing its jobs in the order they were given.
    transformer->asynchronuslyTransformColorsInPixelBuffer(second, [&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(6, 0));
    EXPECT_EQ(std::memcmp(first->baseAddress(), reference->baseAddress(), 256 * 256 * 4), 0);
    EXPECT_EQ(std::memcmp(second->baseAddress(), reference->baseAddress(), 256 * 256 * 4), 0);
}

} // namespace
} // namespace pellix
