// The processing records (ranges, ISO snapping, curve reset) and the clip operations on them,
// forwarded to the stand-in decoder library.
#include "FakeR3D.h"
#include "readers/r3dsdk/Clip.h"
#include "readers/r3dsdk/R3DApiGroups.h"
#include "readers/r3dsdk/R3DSDK.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace pellix::R3DSDK {
namespace {

using test::FakeR3D;
using test::TempDir;
namespace L = ImageProcessingLimits;

// Each case spoils one default record through set, runs CheckBounds and asks holds about the
// result. Numbers beyond a limit stop at that limit, so Kelvin 1000 gives 1700 and 200000 gives
// 100000. NaN compares false with both limits, so plain clamping cannot be relied on for it; it
// goes back to the default.
TEST(R3DImageProcessingSettings, CheckBoundsClampsEverySettingIntoItsRange)
{
    // The lambdas capture nothing, which is what lets them convert to these plain function
    // pointers.
    struct Case {
        const char* what;
        void (*set)(ImageProcessingSettings&);
        bool (*holds)(const ImageProcessingSettings&);
    };
    // ISO moves to a listed speed: 330 gives 320, 90 gives 80, 0 gives 50 and 20000 gives 12800.
    // The two log points stay apart, because the white point stops at 512 on its way down and the
    // black point at 511 on its way up.
    const Case cases[] = {
            {"Kelvin 1000", [](auto& s) { s.Kelvin = 1000; }, [](const auto& s) { return s.Kelvin == 1700; }},
            {"Kelvin 200000", [](auto& s) { s.Kelvin = 200000; },
             [](const auto& s) { return s.Kelvin == 100000; }},
            {"Tint -150", [](auto& s) { s.Tint = -150; }, [](const auto& s) { return s.Tint == -100; }},
            {"Kelvin NaN", [](auto& s) { s.Kelvin = std::nanf(""); },
             [](const auto& s) { return s.Kelvin == L::KelvinDefault; }},
            {"gains", [](auto& s) { s.GainRed = -1, s.GainBlue = 11; },
             [](const auto& s) { return s.GainRed == 0 && s.GainGreen == 1 && s.GainBlue == 10; }},
            {"ISO 330", [](auto& s) { s.ISO = 330; }, [](const auto& s) { return s.ISO == 320; }},
            {"ISO 20000", [](auto& s) { s.ISO = 20000; }, [](const auto& s) { return s.ISO == 12800; }},
            {"ISO 90", [](auto& s) { s.ISO = 90; }, [](const auto& s) { return s.ISO == 80; }},
            {"ISO 0", [](auto& s) { s.ISO = 0; }, [](const auto& s) { return s.ISO == 50; }},
            {"white point 100", [](auto& s) { s.CustomPDLogWhitePoint = 100; },
             [](const auto& s) { return s.CustomPDLogWhitePoint == 512; }},
            {"black point 600", [](auto& s) { s.CustomPDLogBlackPoint = 600; },
             [](const auto& s) { return s.CustomPDLogBlackPoint == 511; }},
            {"lift-gamma-gain",
             [](auto& s) {
                 // The numbers are limited one by one: Lift -2 becomes -1, Gamma 5 becomes 4 and
                 // Gain 3 becomes 2.
                 s.Lgg[2] = {-2, 5, 3};
             },
             [](const auto& s) { return s.Lgg[2].Lift == -1 && s.Lgg[2].Gamma == 4 && s.Lgg[2].Gain == 2; }},
            {"curve out of order", [](auto& s) { s.Curve3.points[2] = 0.5f, s.Curve3.points[4] = 0.25f; },
             [](const auto& s) { return s.Curve3.points[2] == 0.25f && s.Curve3.points[4] == 0.5f; }},
            {"curve point above 1", [](auto& s) { s.Curve1.points[7] = 3; },
             [](const auto& s) { return s.Curve1.points[7] == 1 && s.Curve1.points[6] == 0.75f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record per case keeps one spoiled field from influencing the next result.
        ImageProcessingSettings settings;
        c.set(settings);
        settings.CheckBounds();
        EXPECT_TRUE(c.holds(settings));
    }
}

TEST(R3DImageProcessingSettings, DefaultsAndPublishedTables)
{
    const ImageProcessingSettings s;
    EXPECT_EQ(s.version, 1u);
    // A literal instead of sizeof, so a change of the stated record size fails here.
    EXPECT_EQ(s.size, 312u);
    EXPECT_EQ(s.Kelvin, 5600.0f);
    EXPECT_EQ(s.ISO, 320u);
    EXPECT_EQ(s.GammaCurve, 12);
    EXPECT_EQ(s.ColorSpace, 11);
    EXPECT_EQ(s.CustomPDLogGamma, 0.6f);
    EXPECT_EQ(s.Curve4.points[9], 1.0f);
    ImageProcessingSettings checked = s;
    checked.CheckBounds(); // the defaults are inside every range
    // The byte compare also covers the fields not named above; even a 0 turned into -0 would fail
    // it.
    EXPECT_EQ(std::memcmp(&checked, &s, sizeof s), 0);
    EXPECT_STREQ(L::ColorSpaceLabels[4], "REDcolor2");
    // A position in the lists is not the value behind it: position 4 is labelled REDcolor2 and
    // maps to 6.
    EXPECT_EQ(L::ColorSpaceMap[4], 6);
    EXPECT_STREQ(L::GammaCurveLabels[L::GammaCurveCount - 1], "REDlog");

    HdrProcessingSettings hdr;
    EXPECT_EQ(hdr.BlendAlgorithm, fourCC("HDRS"));
    hdr.Bias = 3;
    hdr.CheckBounds();
    EXPECT_EQ(hdr.Bias, 1.0f);
    const Marker marker;
    EXPECT_EQ(marker.kind, -1);
    EXPECT_EQ(marker.size, 32u);
}

class R3DClipProcessingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running against a decoder that is not
        // there.
        ASSERT_EQ(InitializeSdk(FakeR3D::variantFolder("ok").c_str(), 0), ISInitializeOK);
        test::FakeR3DClip fake;
        // The appended lines are the values the tests read back later: Kelvin 3200, ISO 800 and
        // two markers.
        file = dir.write("A001.R3D", fake.text() + "kelvin 3200\niso 800\nmarkers 2\n");
    }
    // A test may leave another variant or no decoder behind, and the loaded library belongs to the
    // whole process, so the ok variant is loaded again.
    void TearDown() override { InitializeSdk(FakeR3D::variantFolder("ok").c_str(), 0); }
    TempDir dir;
    std::filesystem::path file;
};

TEST_F(R3DClipProcessingTest, TheClipGroupBindsAllItsEntryPointsOrNone)
{
    EXPECT_EQ(g_clip().entryCount(), 51u);
    EXPECT_EQ(InitializeSdk(FakeR3D::variantFolder("nomarker").c_str(), 0), ISInvalidLibrary);
    EXPECT_FALSE(g_clip().Loaded());
    // The clip is built after the refused load. Calls that have nothing to do with markers must
    // fail too, each in the way its return type allows: a status, false or a null handle.
    Clip clip(file.c_str());
    ImageProcessingSettings settings;
    Marker marker;
    EXPECT_EQ(clip.GetDefaultImageProcessingSettings(settings), kClipSdkNotReady);
    EXPECT_FALSE(clip.CreateOrUpdateRmd(settings));
    EXPECT_FALSE(clip.GetMarker(0, marker));
    EXPECT_EQ(clip.OpenColorHandle(), nullptr);
    float a[2], b[2], c[2], d[2];
    EXPECT_EQ(clip.GetMatrixAndLUT(settings, a, b, c, d), kClipSdkNotReady);
    EXPECT_EQ(Clip::CreateSnapshotFrom(clip, (dir / "s.R3D").c_str(), 0), kClipSdkNotReady);
}

TEST_F(R3DClipProcessingTest, SettingsLookFilesAndWhiteBalance)
{
    Clip clip(file.c_str());
    ASSERT_EQ(clip.Status(), 0);
    ImageProcessingSettings settings;
    ASSERT_EQ(clip.GetDefaultImageProcessingSettings(settings), 0);
    EXPECT_EQ(settings.Kelvin, 3200.0f);
    EXPECT_EQ(settings.ISO, 800u);

    settings.Exposure = 1.5f;
    // The changed exposure travels through the look file: it is written here and comes back in a
    // separate record, so the 1.5 below cannot be a leftover in settings.
    ASSERT_TRUE(clip.CreateOrUpdateRmd(settings));
    ImageProcessingSettings fromClip;
    ASSERT_EQ(clip.GetClipImageProcessingSettings(fromClip), 0);
    EXPECT_EQ(fromClip.Exposure, 1.5f);

    // The answer is written into the record passed in: Kelvin goes from 3200 to 2500, and Tint
    // becomes 10.
    ASSERT_EQ(clip.GetWhitebalance(settings, 3, 0.5f, 1.0f), 0);
    EXPECT_EQ(settings.Kelvin, 2500.0f);
    EXPECT_EQ(settings.Tint, 10.0f);
    EXPECT_NE(clip.GetWhitebalance(settings, 12, 0.5f, 0.5f), 0); // past the last frame

    HdrProcessingSettings hdr;
    // Starts at 7 so that the 0 below proves the failing call writes the count as well.
    size_t count = 7;
    EXPECT_NE(clip.GetRmdHdrProcessingSettings(hdr, &count), 0); // none written yet
    EXPECT_EQ(count, 0u);
    hdr.BlendAlgorithm = fourCC("HDRM");
    hdr.Bias = -0.25f;
    EXPECT_FALSE(clip.CreateOrUpdateRmd(HdrModeMainTrack, hdr, 2)); // refused by the library
    ASSERT_TRUE(clip.CreateOrUpdateRmd(HdrModeBlend, hdr, 2));
    // A fresh record holds the defaults, so HDRM and -0.25 can only come from the look file. The
    // count of 2 is the last argument of the successful write.
    HdrProcessingSettings read;
    ASSERT_EQ(clip.GetRmdHdrProcessingSettings(read, &count), 0);
    EXPECT_EQ(read.BlendAlgorithm, fourCC("HDRM"));
    EXPECT_EQ(read.Bias, -0.25f);
    EXPECT_EQ(count, 2u);
}

TEST_F(R3DClipProcessingTest, ColourMatricesMarkersTrimsAndSnapshots)
{
    Clip clip(file.c_str());
    const ImageProcessingSettings settings;
    // The counter is compared with its earlier value, as it may not start at zero.
    const long handlesBefore = FakeR3D::counter(FakeR3D::library("ok"), "FakeR3D_OpenColorHandles");
    float a[2]{}, b[2]{}, c[2]{}, d[2]{}, e[2]{};
    // The clip's forms open and close a colour handle around the call; without a pixel type
    // the library is passed 0x5A5A5A5A.
    ASSERT_EQ(clip.GetMatrixAndLUT(settings, a, b, c, d), 0);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(d[0], 4.0f);
    // The library reports the pixel type as a float. 0x5A5A5A5A needs more than the 24 significant
    // bits a float has, so the expected value is rounded in the same way.
    EXPECT_EQ(d[1], float(kNoVideoPixelType));
    ASSERT_EQ(clip.GetMatrixAndLUT(settings, PixelType_16Bit_RGB_Interleaved, a, b, c, d, e), 0);
    EXPECT_EQ(e[0], 5.0f);
    EXPECT_EQ(e[1], float(PixelType_16Bit_RGB_Interleaved));
    EXPECT_EQ(FakeR3D::counter(FakeR3D::library("ok"), "FakeR3D_OpenColorHandles"), handlesBefore);
    // The static form works on a handle that the caller opens and has to close again. A null
    // handle gives the not-ready status, while a null output array is a failure of the call
    // itself.
    void* color = clip.OpenColorHandle();
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(Clip::GetMatrixAndLUT(color, settings, a, b, c, d), 0);
    EXPECT_NE(Clip::GetMatrixAndLUT(color, settings, a, b, c, nullptr), 0);
    EXPECT_EQ(Clip::GetMatrixAndLUT(nullptr, settings, a, b, c, d), kClipSdkNotReady);
    clip.CloseColorHandle(color);

    EXPECT_EQ(clip.MarkerCount(), 2u);
    Marker marker;
    ASSERT_TRUE(clip.GetMarker(1, marker));
    EXPECT_EQ(marker.kind, 1);
    EXPECT_EQ(marker.startFrame, 10u);
    EXPECT_EQ(marker.endFrame, 15u);
    // Marker indexes start at 0, so with two markers index 2 is the first one refused.
    EXPECT_FALSE(clip.GetMarker(2, marker));

    struct Progress {
        size_t calls = 0;
        size_t stopAfter = 0;
    };
    const auto progress = [](int32_t, void* data, size_t, size_t) {
        auto* p = static_cast<Progress*>(data);
        // Returning false stops the trim. The count rises before the comparison, so stopAfter 0
        // never matches, and stopAfter 2 lets the first call go on and stops at the second.
        return ++p->calls != p->stopAfter;
    };
    Progress whole;
    const auto trim = dir / "trim.R3D";
    // Both ends belong to the trim: frames 2, 3, 4 and 5 make four progress calls and a clip of
    // four frames.
    ASSERT_EQ(Clip::CreateTrimFrom(clip, trim.c_str(), 2, 5, false, &whole, progress), 0);
    EXPECT_EQ(whole.calls, 4u);
    EXPECT_EQ(Clip(trim.c_str()).VideoFrameCount(), 4u);
    Progress stopped{0, 2};
    EXPECT_NE(Clip::CreateTrimFrom(clip, (dir / "stop.R3D").c_str(), 0, 5, false, &stopped, progress), 0);
    EXPECT_EQ(stopped.calls, 2u);
    EXPECT_NE(Clip::CreateTrimFrom(clip, (dir / "bad.R3D").c_str(), 5, 2, false, nullptr, nullptr), 0);

    // The clip has 12 frames, so 11 is the last index a snapshot can take and 12 fails.
    EXPECT_EQ(Clip::CreateSnapshotFrom(clip, (dir / "snap.R3D").c_str(), 11), 0);
    EXPECT_EQ(Clip((dir / "snap.R3D").c_str()).VideoFrameCount(), 1u);
    EXPECT_NE(Clip::CreateSnapshotFrom(clip, (dir / "late.R3D").c_str(), 12), 0);
    // A null output path gets the not-ready status even though the decoder is loaded.
    EXPECT_EQ(Clip::CreateSnapshotFrom(clip, nullptr, 0), kClipSdkNotReady);
}

} // namespace
} // namespace pellix::R3DSDK
