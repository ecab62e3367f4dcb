/*
 * Checks what format utilities inherit from their base class: shared instances, equality,
 * archiving, the base metadata dictionary with its merging, and the file test. It also pins which
 * node type numbers count as video or audio. No real media is needed, since the files written here
 * hold filler bytes. Base metadata keys without a known value hold the text "Unknown", and merging
 * treats that text as a gap to be filled from the next dictionary.
 */
#include "FormatFixtures.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/HDFUtility.h"
#include "formats/HDFormat.h"
#include "formats/digital/HDFMXFUtility.h"
#include "formats/makers/HDFMakerUtilities.h"
#include "formats/makers/canon/HDFCanonEOSUtility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <typeinfo>

namespace pellix {
namespace {

using test::scratchFolder;
using test::writeBytes;

TEST(HDFUtility, SingletonsAndNewInstancesOfClassesWithoutTheirOwnArePlainUtilities)
{
    // typeid reports the dynamic class when given an object of a polymorphic type, not when given
    // a pointer, hence the references.
    const HDFUtility& plain = *HDFUtility::sharedInstance();
    EXPECT_EQ(typeid(plain), typeid(HDFUtility));
    EXPECT_EQ(HDFUtility::sharedInstance(), HDFUtility::sharedInstance());
    // The EOS base class has no singleton of its own: asking it gives the plain one.
    EXPECT_EQ(HDFCanonEOSUtility::sharedInstance(), HDFUtility::sharedInstance());
    EXPECT_EQ(HDFCanonEOSUtility::sharedInstance()->name(), "Format");
    // The call on HDFRedUtility resolves to the inherited factory, which builds a plain
    // HDFUtility.
    const auto fresh = HDFRedUtility::utility();
    const HDFUtility& freshUtility = *fresh;
    const HDFUtility& redOne = *HDFRedONEUtility::sharedInstance();
    EXPECT_EQ(typeid(freshUtility), typeid(HDFUtility));
    EXPECT_EQ(typeid(redOne), typeid(HDFRedONEUtility));
}

TEST(HDFUtility, EqualityIsByExactClass)
{
    HDFRedUtility red1, red2;
    HDFRedONEUtility redOne;
    // The new name must not matter: equality looks at the class and not at the settings.
    red2.setName("renamed");
    EXPECT_TRUE(red1.isEqualToUtility(&red2));
    EXPECT_TRUE(red1.isEqual(&red2));
    EXPECT_FALSE(red1.isEqualToUtility(&redOne));
    EXPECT_FALSE(redOne.isEqualTo(&red1));
    EXPECT_FALSE(red1.isEqualToUtility(nullptr));
}

TEST(HDFUtility, ArchiveRestoresTheArchivedIdentityNotTheInitialOne)
{
    HDFMXFUtility original;
    original.setName("Renamed");
    original.setDisplayMask("Mask");
    original.setManufacturer(64);
    Dictionary coder;
    original.encodeWithCoder(coder);
    const auto decoded = HDFUtility::initWithCoder<HDFMXFUtility>(coder);
    EXPECT_EQ(decoded->name(), "Renamed");
    EXPECT_EQ(decoded->displayMask(), "Mask");
    EXPECT_EQ(decoded->nativePlaybackEngine(), 0u);
    EXPECT_EQ(decoded->manufacturer(), 64u);
    EXPECT_EQ(decoded->mediaFileFormat(), 8u);
    // An empty archive gives an empty name and not "Format", the name a plain utility starts with,
    // so decoding overwrites the initial identity.
    EXPECT_EQ(HDFUtility::initWithCoder(Dictionary{})->name(), "");
}

TEST(HDFUtility, BaseMetadataHoldsUnknownBaseKeysFormatNameAndFileSystemEntries)
{
    const auto folder = scratchFolder("base-metadata");
    const auto file = folder / "clip.bin";
    writeBytes(file, std::string(1234, 'x'));

    const Dictionary plain = HDFUtility().metadataDictionaryForFileAtURL(file);
    EXPECT_EQ(plain.string(kHDFMediaMetadataMediaFormat), "Unknown");
    EXPECT_EQ(plain.unsignedIntegerValue(kHDFMediaMetadataSize), 1234u);
    EXPECT_EQ(plain.path(kHDFMediaMetadataFileURL), file);
    EXPECT_THAT(plain.string(kHDFMediaMetadataModificationDate).value_or(""),
                testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \\+0000"));
    EXPECT_TRUE(plain.string(kHDFMediaMetadataCreationDate).has_value());
    for (const char* key : {kHDFMediaMetadataDimensions, kHDFMediaMetadataFrameRate,
                            kHDFMediaMetadataDuration, kHDFMediaMetadataVideoBitRate})
        EXPECT_EQ(plain.string(key), "Unknown") << key;
    // The exact count makes an extra or a missing key fail here, even one that no line above
    // names.
    EXPECT_EQ(plain.size(), HDFUtility::allMetadataKeys().size() + 2);

    // A clip the RED decoder cannot open has only its maker and an empty additional dictionary.
    const Dictionary red = HDFRedUtility().metadataDictionaryForFileAtURL(folder / "missing.r3d");
    EXPECT_EQ(red.string(kHDFMediaMetadataManufacturer), "RED");
    ASSERT_TRUE(red.dictionary(kHDFMediaMetadataAdditionalMetadata));
    EXPECT_TRUE(red.dictionary(kHDFMediaMetadataAdditionalMetadata)->empty());
    EXPECT_FALSE(red.contains(kHDFMediaMetadataFileURL));
    EXPECT_FALSE(red.contains(kHDFMediaMetadataSize));
}

TEST(HDFUtility, MergeKeepsTheFirstKnownValueInPriorityOrder)
{
    // Two different codes show which dictionary won: 0x70019 is 25 | 0x70000 and 0x4501E is 30 |
    // 0x1000 | 0x4000 | 0x40000, the codes the CinemaDNG test expects for 25 and for 29.97 without
    // drop frame.
    const uint64_t codeA = 0x70019, codeB = 0x4501E;
    struct Case {
        const char* label;
        Value a, b, expected;
    } cases[] = {
            {"A unknown, B known", "Unknown", codeB, codeB},
            {"both known", codeA, codeB, codeA},
            {"neither", "Unknown", "Unknown", "Unknown"},
            {"only B has it", Value(), codeB, codeB},
    };
    for (const auto& c : cases) {
        Dictionary a, b;
        // A null Value means an absent key, so it is left unset rather than stored.
        if (!c.a.isNull())
            a.set(kHDFMediaMetadataFrameRate, c.a);
        b.set(kHDFMediaMetadataFrameRate, c.b);
        const Dictionary merged =
                HDFUtility::sharedInstance()->mergeMetadataDictionariesInListOrderedByPriority({a, b});
        EXPECT_EQ(*merged.find(kHDFMediaMetadataFrameRate), c.expected) << c.label;
    }
    // This merge starts from an empty first dictionary. A value that is not text passes through,
    // and the manufacturer, which neither input has, is filled in as "Unknown" because it is a
    // base key.
    Dictionary onlyB;
    onlyB.set(kHDFMediaMetadataAudioInfoDictionary, Dictionary{{"0", Dictionary{}}});
    onlyB.set(kHDFMediaMetadataVideoCodecId, "Unknown");
    const Dictionary merged =
            HDFUtility().mergeMetadataDictionariesInListOrderedByPriority({Dictionary{}, onlyB});
    EXPECT_TRUE(merged.contains(kHDFMediaMetadataAudioInfoDictionary));
    EXPECT_FALSE(merged.contains(kHDFMediaMetadataVideoCodecId)); // unknown and not a base key
    EXPECT_EQ(merged.string(kHDFMediaMetadataManufacturer), "Unknown");
}

TEST(HDFormat, NodeTypeEssenceClasses)
{
    // Of the values tried, those counted as video have bit 1 or bit 8 set, as in 137 = 128 + 8 + 1
    // and 65544 = 65536 + 8; those refused have neither, as in 2050 = 2048 + 2.
    for (HDFNodeType type : {9, 137, 257, 273, 513, 65544, 1})
        EXPECT_TRUE(HDFormat::nodeTypeConstitutesVideoEssence(type)) << type;
    for (HDFNodeType type : {0, 2, 1028, 2050, 4096})
        EXPECT_FALSE(HDFormat::nodeTypeConstitutesVideoEssence(type)) << type;
    for (HDFNodeType type : {2, 2050})
        EXPECT_TRUE(HDFormat::nodeTypeConstitutesAudioEssence(type)) << type;
    for (HDFNodeType type : {0, 9, 137})
        EXPECT_FALSE(HDFormat::nodeTypeConstitutesAudioEssence(type)) << type;
    // A change to the extension list has to change this count too.
    EXPECT_EQ(HDFormat::knownFileExtensionsMisconstruedAsVideoFiles().size(), 25u);
}

TEST(HDFUtility, ItemExistsAndIsAFile)
{
    const auto folder = scratchFolder("exists");
    writeBytes(folder / "f", "x");
    HDFUtility utility;
    EXPECT_TRUE(utility.itemAtURLExistsAndIsAFile(folder / "f"));
    EXPECT_FALSE(utility.itemAtURLExistsAndIsAFile(folder));
    EXPECT_FALSE(utility.itemAtURLExistsAndIsAFile(folder / "missing"));
    EXPECT_FALSE(utility.itemAtURLExistsAndIsAFile({}));
}

} // namespace
} // namespace pellix
