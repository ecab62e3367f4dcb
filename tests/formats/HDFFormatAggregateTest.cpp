/*
 * Checks the central list of format utilities and the searches that run over it. The first tests
 * pin the order, names, identity values and class relations of the utilities; the search tests
 * then run real fixtures and spy utilities through the first-match, core, precedence, playback,
 * list and cached searches. Searches answer through a completion handler, which SearchWaiter turns
 * into a blocking result and a call count. Tests that search or look into the cache mostly create
 * their own aggregate, so that earlier results cannot answer for them, and the rest use the shared
 * instance. The last test covers the registry that maps files to their decoders.
 */
#include "FormatFixtures.h"

#include "formats/HDFDecoderUtility.h"
#include "formats/HDFExternalAudioUtility.h"
#include "formats/HDFFormatAggregate.h"
#include "formats/digital/HDFAVCHDUtility.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/engines/HDFFFmpegUtility.h"
#include "formats/engines/HDFPlaybackEngineUtility.h"
#include "formats/makers/HDFMakerUtilities.h"
#include "formats/makers/canon/HDFCanonEOSUtility.h"
#include "formats/makers/jvc/HDFJVCProHDUtility.h"
#include "formats/makers/sony/HDFSonyXDCAMUtility.h"
#include "readers/ReaderFamilies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>

namespace pellix {
namespace {

using test::Fixture;

// Turns a list into names, so that one comparison covers both content and order and a failure
// prints readable text.
std::vector<std::string> names(const HDFUtilityList& list)
{
    std::vector<std::string> out;
    for (const auto& utility : list)
        out.push_back(utility->name());
    return out;
}

// What a search reported, and how often.
class SearchWaiter {
public:
    // The node type starts at a value no search here is expected to report. onFormatQueue is
    // filled in while the completion runs, because the queue cannot be asked about it afterwards.
    struct Result {
        HDFUtilityRef utility;
        HDFURL url;
        HDFNodeType nodeType = 99;
        bool onFormatQueue = false;
    };

    // Makes a handler that holds the shared state rather than the waiter, so it may run even after
    // the waiter is gone. The first call fills the promise and later ones only raise the count,
    // since setting a promise twice throws. Without a queue argument, onFormatQueue stays false.
    HDFFormatCompletion completion(std::shared_ptr<SerialQueue> formatQueue = nullptr)
    {
        return [state = state_, formatQueue](HDFUtilityRef utility, const HDFURL& url, HDFNodeType nodeType) {
            if (state->calls.fetch_add(1) == 0)
                state->promise.set_value(
                        {std::move(utility), url, nodeType, formatQueue && formatQueue->isCurrent()});
        };
    }
    // Works whether the completion has already run or is still to come. It can be called once per
    // waiter, because a promise hands out its future only once.
    Result wait()
    {
        auto future = state_->promise.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return future.get();
    }
    // The count is final only when no further completion can be pending. The parameterised test
    // below therefore drains the search queue before reading it.
    int calls() const { return state_->calls.load(); }

private:
    struct State {
        std::promise<Result> promise;
        std::atomic<int> calls{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Utilities whose answers a test chooses; two classes so that they are not equal.
class SpyUtility : public HDFUtility {
public:
    explicit SpyUtility(HDFNodeType answer) : answer_(answer) {}
    // Answers at once on the calling thread and counts the question. The counter is atomic because
    // searches ask from their own queue while the test thread reads it.
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL&, HDFNodeTypeHandler handler) const override
    {
        ++asked;
        handler(answer_);
    }
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override
    {
        // Both kinds of question lead to the same answer, so a spy behaves alike and is counted
        // whichever one a search uses.
        discoverFormatNodeTypeOfItemAtURL(url, std::move(handler));
    }
    mutable std::atomic<int> asked{0};

private:
    HDFNodeType answer_;
};
// Adds nothing but a type of its own. Two SpyA objects count as equal in a search list, while a
// SpyA and a SpyB do not, and the tests below rely on both.
class SpyA : public SpyUtility {
    using SpyUtility::SpyUtility;
};
class SpyB : public SpyUtility {
    using SpyUtility::SpyUtility;
};

TEST(HDFFormatAggregate, DiscoveryListHoldsEveryUtilityWithItsIdentity)
{
    // The order of the rows is checked too. Camera utilities stand before the general AVCHD, MXF,
    // Apple and FFmpeg ones, because a first-match search stops at the first claim and a general
    // utility further up would hide the specific ones. The name is the lookup key; the mask is
    // separate text that may differ from it, and two JVC rows share one.
    const struct {
        const char* name;
        const char* mask;
        uint64_t engine, manufacturer, format;
    } expected[] = {
            {"ARRI Alexa Raw", "ARRI Alexa Raw", 0, 1, 32},
            {"Adobe CinemaDNG", "Adobe CinemaDNG", 0, 256, 32},
            {"DPX", "DPX", 0, 0, 32},
            {"RED", "RED", 4, 64, 1},
            {"Raw Image Sequence", "Image Sequence", 0, 0, 32},
            {"Canon EOS Consumer", "Canon EOS Digital SLR", 5, 4, 1},
            {"GoPro Hero", "GoPro Hero", 5, 8, 1},
            {"JVC QuickTime Utility", "JVC ProHD", 5, 16, 1},
            {"Sony XDCAM Ex", "Sony XDCAM Ex", 2, 128, 16},
            {"JVC XDCAM Utility", "JVC ProHD", 2, 16, 16},
            {"Sony NXCAM", "Sony NXCAM", 2, 128, 4},
            {"Panasonic AVCCAM", "Panasonic AVCCAM", 2, 32, 4},
            {"Canon AVCHD", "Canon AVCHD", 2, 4, 4},
            {"Canon XF", "Canon XF", 2, 4, 8},
            {"Canon EOS Cinema", "Canon EOS Cinema", 2, 4, 8},
            {"Panasonic P2", "Panasonic P2", 4, 32, 8},
            {"Panasonic VariCam", "Panasonic VariCam", 2, 32, 8},
            {"Sony XDCAM HD", "Sony XDCAM HD", 2, 128, 24},
            {"Sony XAVC", "Sony XAVC", 2, 128, 8},
            {"AVCHD", "AVCHD", 2, 0, 4},
            {"MXF", "MXF", 0, 0, 8},
            {"Apple", "Apple QuickTime", 5, 0, 1},
            {"FFmpeg Utility", "Video", 2, 0, 0},
    };
    const HDFUtilityList list =
            HDFFormatAggregate::sharedInstance()->orderedUtilitiesByFormatDiscoverySpeed();
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(list[i]->name(), expected[i].name);
        EXPECT_EQ(list[i]->displayMask(), expected[i].mask);
        EXPECT_EQ(list[i]->nativePlaybackEngine(), expected[i].engine);
        EXPECT_EQ(list[i]->manufacturer(), expected[i].manufacturer);
        EXPECT_EQ(list[i]->mediaFileFormat(), expected[i].format);
        // Card and sequence recognition is not built yet: nothing is claimed.
        HDFNodeType level = 99;
        // The path does not exist, so each utility must answer 0. It must also answer before
        // returning, or the level would still be 99.
        list[i]->determineMediaPlaybackLevelOfItemAtURL("/nonexistent/clip",
                                                        [&](HDFNodeType l) { level = l; });
        EXPECT_EQ(level, 0u);
    }
    // Compares addresses: a class that merely inherited sharedInstance() from its base would put
    // the same object into the list twice.
    std::set<const HDFUtility*> distinct;
    for (const auto& utility : list)
        distinct.insert(utility.get());
    EXPECT_EQ(distinct.size(), list.size());
}

TEST(HDFFormatAggregate, ClassesOutsideTheListAndTheHierarchy)
{
    // These classes are not in the discovery list, so utilityWithName cannot deliver them and they
    // are reached through their own types.
    EXPECT_EQ(HDFSonyXDCAMUtility::sharedInstance()->name(), "Format");
    EXPECT_EQ(HDFJVCProHDUtility::sharedInstance()->name(), "JVC ProHD");
    EXPECT_EQ(HDFRedONEUtility::sharedInstance()->name(), "RED ONE");
    // Built directly, because sharedInstance() of this class returns the instance of HDFUtility.
    EXPECT_EQ(HDFCanonEOSUtility().name(), "Canon EOS");
    const auto aggregate = HDFFormatAggregate::sharedInstance();
    for (const auto& utility : aggregate->orderedUtilitiesByFormatDiscoverySpeed()) {
        const std::string name = utility->name();
        const bool decoder = dynamic_cast<HDFDecoderUtility*>(utility.get()) != nullptr;
        const bool externalAudio = dynamic_cast<HDFExternalAudioUtility*>(utility.get()) != nullptr;
        const std::set<std::string> decoders{"ARRI Alexa Raw",     "Adobe CinemaDNG", "DPX",           "RED",
                                             "Raw Image Sequence", "Apple",           "FFmpeg Utility"};
        const std::set<std::string> externalAudioOnes{"ARRI Alexa Raw", "Adobe CinemaDNG", "Panasonic P2"};
        // Comparing with the set in both directions makes the test fail when a utility gains the
        // base class as well as when it loses it. A new decoder in the list must therefore be
        // added to the set above.
        EXPECT_EQ(decoder, decoders.count(name) == 1) << name;
        EXPECT_EQ(externalAudio, externalAudioOnes.count(name) == 1) << name;
    }
    // These relations matter to code that handles a whole group through its base class: DPX counts
    // as a raw image sequence, and Sony NXCAM as AVCHD.
    EXPECT_TRUE(dynamic_cast<HDFRawImageSequenceUtility*>(aggregate->utilityWithName("DPX").get()));
    EXPECT_TRUE(dynamic_cast<HDFAVCHDUtility*>(aggregate->utilityWithName("Sony NXCAM").get()));
    EXPECT_TRUE(dynamic_cast<HDFCanonEOSUtility*>(aggregate->utilityWithName("Canon EOS Consumer").get()));
    EXPECT_TRUE(dynamic_cast<HDFJVCProHDUtility*>(aggregate->utilityWithName("JVC XDCAM Utility").get()));
    EXPECT_TRUE(dynamic_cast<HDFPlaybackEngineUtility*>(aggregate->utilityWithName("Apple").get()));
    EXPECT_TRUE(dynamic_cast<HDFRedUtility*>(HDFRedONEUtility::sharedInstance().get()));
}

// The family table names its recognisers: a name no utility bears would drop the family from
// recognition without a word.
TEST(HDFFormatAggregate, EveryReaderFamilyRecogniserIsAKnownUtility)
{
    const auto aggregate = HDFFormatAggregate::sharedInstance();
    for (const ReaderFamily& family : ReaderFamilies::all()) {
        ASSERT_FALSE(family.probes.empty()) << family.name;
        for (const ReaderFamilyProbe& probe : family.probes) {
            EXPECT_TRUE(aggregate->utilityWithName(probe.utilityName)) << probe.utilityName;
            // Compares addresses, so the name has to lead back to this very table entry. It
            // follows that no utility can serve as recogniser for two families.
            EXPECT_EQ(ReaderFamilies::recognisedBy(probe.utilityName), &family) << probe.utilityName;
        }
        EXPECT_EQ(&ReaderFamilies::of(family.id), &family);
        // Each family reads either folders or single files through the file pipeline, never both
        // and never neither.
        EXPECT_EQ(family.readsFolders, !family.filePipeline) << family.name;
    }
    // RED ONE belongs to the red family although the aggregate does not find it by name. MXF is
    // the opposite case: a listed utility without a family.
    EXPECT_EQ(ReaderFamilies::recognisedBy("RED ONE"), &ReaderFamilies::of(ReaderFamilyID::red));
    EXPECT_FALSE(ReaderFamilies::recognisedBy("MXF"));
}

TEST(HDFFormatAggregate, ListsNamesAndPrecedence)
{
    const auto aggregate = HDFFormatAggregate::sharedInstance();
    EXPECT_EQ(aggregate->utilityWithName("Apple"), HDFAppleAVUtility::sharedInstance());
    EXPECT_EQ(aggregate->utilityWithName("FFmpeg Utility"), HDFFFmpegUtility::sharedInstance());
    // The lookup is sensitive to case and covers only the listed utilities, so "Format" and "RED
    // ONE" give null although objects with those names exist.
    for (const char* absent : {"apple", "Format", "RED ONE", ""})
        EXPECT_FALSE(aggregate->utilityWithName(absent)) << absent;

    // The precedence chain ends with Apple followed by FFmpeg. Null has two meanings here: the
    // utility is the last one, or, like MXF, it is not part of the chain.
    EXPECT_EQ(aggregate->subsequentUtilityInPrecendenceOrderingForUtility(HDFAppleAVUtility::utility()),
              HDFFFmpegUtility::sharedInstance());
    EXPECT_FALSE(
            aggregate->subsequentUtilityInPrecendenceOrderingForUtility(HDFFFmpegUtility::sharedInstance()));
    EXPECT_FALSE(
            aggregate->subsequentUtilityInPrecendenceOrderingForUtility(aggregate->utilityWithName("MXF")));

    // Despite its name this list is shorter than the discovery list, with 18 entries against 23.
    // Canon EOS Consumer, GoPro Hero, both JVC utilities and Sony XDCAM Ex are missing, and the
    // order differs.
    EXPECT_EQ(names(aggregate->allUtilities()),
              (std::vector<std::string>{"Canon XF", "Canon EOS Cinema", "Panasonic P2", "Panasonic VariCam",
                                        "Sony XDCAM HD", "Sony XAVC", "MXF", "Apple", "FFmpeg Utility",
                                        "Sony NXCAM", "Panasonic AVCCAM", "Canon AVCHD", "AVCHD", "RED",
                                        "ARRI Alexa Raw", "Adobe CinemaDNG", "DPX", "Raw Image Sequence"}));
    EXPECT_EQ(names(aggregate->videoDecoderUtilities()),
              (std::vector<std::string>{"RED", "Apple", "FFmpeg Utility", "ARRI Alexa Raw", "Adobe CinemaDNG",
                                        "DPX", "Raw Image Sequence"}));
    // The same utilities as the video decoders in another order, but without DPX.
    EXPECT_EQ(names(aggregate->mediaDecoderUtilities()),
              (std::vector<std::string>{"ARRI Alexa Raw", "Adobe CinemaDNG", "RED", "Raw Image Sequence",
                                        "Apple", "FFmpeg Utility"}));
    // The discovery list has 23 entries and 7 of them are decoders, which leaves 16. The first and
    // last names show that the discovery order is kept.
    const auto nonDecoders = names(aggregate->orderedNonDecoderUtilitiesByFormatDiscoverySpeed());
    EXPECT_EQ(nonDecoders.size(), 16u);
    EXPECT_EQ(nonDecoders.front(), "Canon EOS Consumer");
    EXPECT_EQ(nonDecoders.back(), "MXF");
    EXPECT_EQ(names(aggregate->utilitiesFalselyIdenifyingAsFFmpegPlaybackCapable()),
              (std::vector<std::string>{"Panasonic P2", "RED ONE"}));
}

// One fixture with the answers expected from the searches. Two differences run through the table:
// the first-match search may stop at a container utility such as MXF where the core search goes on
// to a decoder, and it ignores audio-only files, which the core search accepts with node type 2.
struct SearchCase {
    Fixture fixture;
    const char* firstMatch; // "" for no match
    HDFNodeType firstMatchType;
    const char* core;
    HDFNodeType coreType;
};

// Lets GoogleTest print the fixture's name for a failing case.
void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << test::fixtureName(c.fixture);
}

class AggregateSearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(AggregateSearchTest, EachSearchFindsTheRightUtilityAndNodeType)
{
    const SearchCase& c = GetParam();
    const auto file = test::fixture(c.fixture);
    if (file.empty())
        GTEST_SKIP() << "ffmpeg cannot make " << test::fixtureName(c.fixture);
    // An aggregate of its own, so that nothing cached by another test can answer.
    const auto aggregate = std::make_shared<HDFFormatAggregate>();
    // Checks one finished search. The URL must come back unchanged even when nothing was found,
    // since the completion is then the only place a caller learns which item the answer belongs
    // to.
    auto check = [&](SearchWaiter& waiter, const char* name, HDFNodeType type, const char* search) {
        const auto result = waiter.wait();
        EXPECT_EQ(result.utility ? result.utility->name() : "", name) << search;
        EXPECT_EQ(result.nodeType, type) << search;
        EXPECT_EQ(result.url, file) << search;
        // The search queue is serial, so this empty block runs only after everything queued before
        // it. A second completion waiting there would have been counted by then.
        aggregate->formatSearchQueue()->sync([] {});
        EXPECT_EQ(waiter.calls(), 1) << search;
    };

    SearchWaiter first;
    aggregate->discoverFormatUtilityForItemAtURLLimitSearchToFormatUtilities(
            file, aggregate->orderedUtilitiesByFormatDiscoverySpeed(), first.completion());
    check(first, c.firstMatch, c.firstMatchType, "first match");

    SearchWaiter core;
    // For MXF25 the first match above is "MXF", while this search returns "FFmpeg Utility". A WAV
    // file, which had no first match, is found here with node type 2.
    aggregate->discoverCoreUtilityForItemAtURL(file, 1, core.completion());
    check(core, c.core, c.coreType, "core");

    SearchWaiter precedence;
    // Starts at Apple and moves on to FFmpeg when Apple does not claim the file. It must agree
    // with the core search for each row.
    aggregate->orderedUtilitiesNodeTypeSearchForItemAtURLStartingWithUtility(
            file, HDFAppleAVUtility::sharedInstance(), precedence.completion());
    check(precedence, c.core, c.coreType, "precedence");

    // Playback accepts only node type 9. M4ACoverArt, which the core search gives to Apple with
    // node type 2, therefore ends here without a utility and with node type 0.
    SearchWaiter playback;
    aggregate->discoverPlaybackUtilityForItemAtURL(file, playback.completion());
    check(playback, c.coreType == 9 ? c.core : "", c.coreType == 9 ? 9 : 0, "playback");
}

INSTANTIATE_TEST_SUITE_P(
        Fixtures, AggregateSearchTest,
        testing::Values(SearchCase{Fixture::MP4, "Apple", 9, "Apple", 9},
                        SearchCase{Fixture::MOVTimecode, "Apple", 9, "Apple", 9},
                        SearchCase{Fixture::MXF25, "MXF", 9, "FFmpeg Utility", 9},
                        SearchCase{Fixture::MXFDropFrame, "MXF", 9, "FFmpeg Utility", 9},
                        // Audio-only items carry no video-essence bit: the first-match search passes them by.
                        SearchCase{Fixture::MXFAudioOnly, "", 0, "FFmpeg Utility", 2},
                        SearchCase{Fixture::WAV, "", 0, "FFmpeg Utility", 2},
                        SearchCase{Fixture::MKV, "FFmpeg Utility", 9, "FFmpeg Utility", 9},
                        SearchCase{Fixture::ProgramStream, "FFmpeg Utility", 9, "FFmpeg Utility", 9},
                        SearchCase{Fixture::M4ACoverArt, "", 0, "Apple", 2},
                        SearchCase{Fixture::RandomBytes, "", 0, "", 0}),
        [](const testing::TestParamInfo<SearchCase>& info) {
            // Names each case after its fixture, so a fixture may appear in only one row.
            return std::string(test::fixtureName(info.param.fixture));
        });

TEST(HDFFormatAggregate, FirstMatchSearchEdgesAndTheFormatQueue)
{
    const auto aggregate = std::make_shared<HDFFormatAggregate>();
    {
        // With nothing to ask, the search must still call its completion, or callers would wait
        // forever.
        SearchWaiter waiter;
        aggregate->discoverFirstMatchingFormatUtilityForItemAtURL("/x", {}, waiter.completion());
        EXPECT_EQ(waiter.wait().nodeType, 0u);
    }
    {
        // An empty URL is refused even though the spy would have claimed it with 9.
        SearchWaiter waiter;
        aggregate->discoverFirstMatchingFormatUtilityForItemAtURL({}, {std::make_shared<SpyA>(9)},
                                                                  waiter.completion());
        const auto result = waiter.wait();
        EXPECT_FALSE(result.utility);
        EXPECT_EQ(result.nodeType, 0u);
    }
    // A null completion must be accepted. There is no result to wait for, so the test simply goes
    // on.
    aggregate->discoverFirstMatchingFormatUtilityForItemAtURL("/x", {std::make_shared<SpyA>(9)}, nullptr);

    // Levels with a video-essence bit count; audio-only and 0 do not, and the search ends on
    // "Format Queue" with no match.
    for (HDFNodeType level : {HDFNodeType(65544), HDFNodeType(137)}) {
        // 65544 is 65536 + 8 and 137 is 128 + 8 + 1, so both share the 8 with node type 9, whereas
        // 2 does not contain it. The two spies answering 2 stand in front to show that the search
        // passes them by instead of stopping at the first non-zero answer.
        SearchWaiter waiter;
        auto spyB = std::make_shared<SpyB>(level);
        aggregate->discoverFirstMatchingFormatUtilityForItemAtURL(
                "/x", {std::make_shared<SpyA>(2), std::make_shared<SpyA>(2), spyB}, waiter.completion());
        const auto result = waiter.wait();
        EXPECT_EQ(result.utility, spyB);
        EXPECT_EQ(result.nodeType, level);
    }
    auto spyA = std::make_shared<SpyA>(2);
    SearchWaiter waiter;
    // The queue is handed to the waiter so that it can note whether the completion ran there.
    aggregate->discoverFirstMatchingFormatUtilityForItemAtURL(
            "/x", {spyA, std::make_shared<SpyB>(0)}, waiter.completion(aggregate->formatSearchQueue()));
    const auto result = waiter.wait();
    EXPECT_FALSE(result.utility);
    EXPECT_TRUE(result.onFormatQueue);
    EXPECT_EQ(spyA->asked.load(), 1);
    EXPECT_TRUE(aggregate->formatDiscoveryCache().empty()); // the first-match search never caches
}

TEST(HDFFormatAggregate, ListSearchNodeTypesArgumentAndCaching)
{
    const auto aggregate = std::make_shared<HDFFormatAggregate>();
    // One spy that claims nothing and one that claims with 4096, a value without the 8 that the
    // first-match search looks for.
    auto a = std::make_shared<SpyA>(0);
    auto b = std::make_shared<SpyB>(4096);
    {
        SearchWaiter waiter; // 0 lets none win: every utility is asked
        // The list is {a, b, a}. Spy a is asked and answers 0, and its second entry is dropped; b
        // answers 4096, but with 0 as the argument that does not win, so the search ends without a
        // utility.
        aggregate->orderedUtilitiesNodeTypeSearchForItemAtURLInOrderedList("/x", {a, b, a}, 0,
                                                                           waiter.completion());
        EXPECT_FALSE(waiter.wait().utility);
        EXPECT_EQ(a->asked.load(), 1); // every entry equal to a is removed after asking it once
        EXPECT_EQ(b->asked.load(), 1);
    }
    {
        SearchWaiter waiter; // any non-zero value lets any non-zero node type win
        aggregate->orderedUtilitiesNodeTypeSearchForItemAtURLInOrderedList("/x", {a, b}, 1,
                                                                           waiter.completion());
        const auto result = waiter.wait();
        EXPECT_EQ(result.utility, b);
        EXPECT_EQ(result.nodeType, 4096u);
    }
    // Read straight after the wait, so the entry has to be stored before the completion is called.
    // The key is the path, and the entry holds the winning utility together with its node type.
    const Dictionary cache = aggregate->formatDiscoveryCache();
    ASSERT_TRUE(cache.dictionary("/x"));
    EXPECT_EQ(cache.dictionary("/x")->object<HDFUtility>(kHDFCacheVolumeKey), b);
    EXPECT_EQ(cache.dictionary("/x")->unsignedIntegerValue(kHDFCacheNodeTypeKey), 4096u);

    // Switching this off stops new entries only: the search for "/y" runs and completes as usual
    // but leaves no trace in the cache.
    aggregate->setCacheDiscoveredFormatItems(false);
    SearchWaiter waiter;
    aggregate->orderedUtilitiesNodeTypeSearchForItemAtURLInOrderedList("/y", {b}, 1, waiter.completion());
    waiter.wait();
    EXPECT_FALSE(aggregate->formatDiscoveryCache().contains("/y"));
}

TEST(HDFFormatAggregate, CachedSearchAnswersFromTheCacheUntilAskedToRediscover)
{
    const auto mkv = test::fixture(Fixture::MKV);
    if (mkv.empty())
        GTEST_SKIP();
    // Works on a copy because the test deletes the file, and other tests use the same fixture.
    const auto file = test::scratchFolder("cached-search") / "clip.mkv";
    std::filesystem::copy_file(mkv, file);
    const auto aggregate = std::make_shared<HDFFormatAggregate>();
    // Each search gets a fresh waiter, since a waiter can deliver only one result.
    auto search = [&](bool rediscover) {
        SearchWaiter waiter;
        aggregate->discoverFormatUtilityForItemAtURLRediscoverIfAlreadyAnalyzed(file, rediscover,
                                                                                waiter.completion());
        return waiter.wait();
    };
    EXPECT_EQ(search(false).utility, HDFFFmpegUtility::sharedInstance()); // searched and cached

    std::filesystem::remove(file); // from now on only the cache can know it
    const auto cached = search(false);
    EXPECT_EQ(cached.utility, HDFFFmpegUtility::sharedInstance());
    EXPECT_EQ(cached.nodeType, 9u);
    // Asking to rediscover passes over the cached answer and looks at the disk, where the file no
    // longer exists.
    EXPECT_FALSE(search(true).utility);
    // With the cache emptied, even the plain search has to look at the disk, so it finds nothing,
    // unlike the identical call above.
    aggregate->clearFormatCache();
    EXPECT_FALSE(search(false).utility);
}

TEST(HDFFormatAggregate, RegistryOfDecodableFiles)
{
    const auto mp4 = test::fixture(Fixture::MP4);
    const auto random = test::fixture(Fixture::RandomBytes);
    if (mp4.empty())
        GTEST_SKIP();
    // The tree mixes decodable copies with random bytes. "clip" and "clip2" share a prefix,
    // "b.MOV" lies one level deeper and has an upper-case extension, and "loose.bin" lies outside
    // both folders so that it can be passed in directly.
    const auto root = test::scratchFolder("registry");
    std::filesystem::create_directories(root / "clip" / "sub");
    std::filesystem::create_directories(root / "clip2");
    std::filesystem::copy_file(mp4, root / "clip" / "a.mp4");
    std::filesystem::copy_file(mp4, root / "clip" / "sub" / "b.MOV");
    std::filesystem::copy_file(mp4, root / "clip2" / "c.mp4");
    std::filesystem::copy_file(random, root / "clip" / "noise.bin");
    std::filesystem::copy_file(random, root / "loose.bin");
    const auto aggregate = HDFFormatAggregate::sharedInstance();
    const std::string clip = (root / "clip").string(), clip2 = (root / "clip2").string();

    // Files found inside a folder are entered only if a decoder claims them, so noise.bin is
    // dropped. A file named directly is entered in any case, with an empty list if need be.
    // Missing paths and the hidden name are passed over without an error.
    const auto registry = aggregate->decodableFileRegistryForFileSystemPaths(
            {clip, clip2, (root / "loose.bin").string(), (root / "missing").string(), ".hidden"});
    std::vector<std::string> keys;
    // Cuts off the scratch folder, so the expected keys do not depend on where it lies.
    for (const auto& [path, decoders] : registry)
        keys.push_back(path.substr(root.string().size()));
    // "clip2" is not inside "clip": its file is found too.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"/clip/a.mp4", "/clip/sub/b.MOV", "/clip2/c.mp4", "/loose.bin"}));
    // The entry lists each decoder that claims the file and not just the preferred one, with Apple
    // before FFmpeg.
    EXPECT_EQ(names(registry.at(clip + "/a.mp4")), (std::vector<std::string>{"Apple", "FFmpeg Utility"}));
    EXPECT_TRUE(registry.at((root / "loose.bin").string()).empty()); // a given file no decoder claims

    // The two folders hold three decodable files, but a threshold of 1 ends the walk with a single
    // entry.
    EXPECT_EQ(aggregate->decodableFileRegistryForFileSystemPathsQuitThreshold({clip, clip2}, 1, {}).size(),
              1u);
    // INT64_MAX serves as no limit. The excluded ".mov" also removes "b.MOV", so case is ignored
    // and only a.mp4 remains.
    const auto withoutMov = aggregate->decodableFileRegistryForFileSystemPathsQuitThreshold(
            {clip}, uint64_t(INT64_MAX), {".mov"});
    EXPECT_EQ(withoutMov.size(), 1u);
    EXPECT_TRUE(withoutMov.count(clip + "/a.mp4"));
    // An exclusion matches any extension that contains its text, so a short entry can shut out
    // several kinds of file at once.
    const auto containing = aggregate->decodableFileRegistryForFileSystemPathsQuitThreshold(
            {clip}, uint64_t(INT64_MAX), {"M"});
    EXPECT_TRUE(containing.empty()); // "mp4" and "MOV" both contain "m"
}

} // namespace
} // namespace pellix
