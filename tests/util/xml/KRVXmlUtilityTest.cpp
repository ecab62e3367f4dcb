/*
 * Exercises the XML helpers on small files written to a temporary folder: searching by tag text,
 * walking and editing the tree, and printing it. Lookups that find nothing answer with an empty
 * optional, node or container, and unusable files also leave a log line. Several tests compare
 * serialized markup, so attribute order, escaping and the short form of empty elements are part of
 * what is pinned.
 */
#include "util/xml/KRVXmlUtility.h"

#include "util/TempDir.h"
#include "base/Log.h"

#include <gtest/gtest.h>

#include <thread>

namespace pellix {
namespace {

using test::TempDir;

// The document has a default namespace, yet the tests search for plain tag names. Its two
// LtcChange elements differ in their attributes, so a descriptor is needed to reach the second.
constexpr const char* kClipXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.00" lastUpdate="2024-01-01">
  <Duration value="250"/>
  <LtcChangeTable tcFps="25" halfStep="false">
    <LtcChange frameCount="0" value="00000001" status="increment"/>
    <LtcChange frameCount="249" value="24090001" status="end"/>
  </LtcChangeTable>
  <Device>
    <start_tc>01:00:00:00</start_tc>
    <Title>Caméra &amp; 1</Title>
    <TimeCode startTc="10:20:30:00" zeta="z" alpha="a"/>
  </Device>
</NonRealTimeMeta>
)";

// The descriptor is further text that the element must contain; an empty expected value means that
// nothing is found.
struct TagCase {
    const char* tag;
    std::optional<std::string> descriptor;
    std::optional<std::string> expected;
};

TEST(KRVXmlUtility, FindsTagsInDocumentOrderAfterTheRoot)
{
    TempDir dir;
    const auto file = dir.write("C0001M01.XML", kClipXml);
    // Without a descriptor the answer is what follows the tag text, less the closing tag:
    // "<LtcChange frameCount=" gives the rest of the first such element, from "0" on. With a
    // descriptor the answer is the whole element that holds both texts.
    const TagCase cases[] = {
            {"<start_tc>", std::nullopt, "01:00:00:00"},
            {"<Title>", std::nullopt, "Caméra &amp; 1"}, // UTF-8 stays as it is, markup stays escaped
            {"<LtcChange frameCount=", "status=\"end\"",
             R"(<LtcChange frameCount="249" value="24090001" status="end"/>)"},
            {"<LtcChange frameCount=", std::nullopt, R"("0" value="00000001" status="increment"/>)"},
            // attributes keep the order of the file
            {"<TimeCode", "startTc=", R"(<TimeCode startTc="10:20:30:00" zeta="z" alpha="a"/>)"},
            {"<NonRealTimeMeta", std::nullopt, std::nullopt}, // the root element itself is never examined
            {"<Missing>", std::nullopt, std::nullopt},
            {"", std::nullopt, std::nullopt},
            {"<LtcChange frameCount=", "status=\"gone\"", std::nullopt},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(KRVXmlUtility::findXmlTagInfo(c.tag, file, c.descriptor), c.expected);
    }
    // Leaving the descriptor out is the same as passing none.
    EXPECT_EQ(KRVXmlUtility::findXmlTagInfo("<start_tc>", file), "01:00:00:00");
}

TEST(KRVXmlUtility, ReadsFromManyThreadsAtOnce)
{
    TempDir dir;
    const auto file = dir.write("C0001M01.XML", kClipXml);
    std::vector<std::thread> threads;
    // The threads only count their matches, each comparison adding 0 or 1, and the total is
    // checked after the join: 8 threads times 10 reads make 80.
    std::atomic<int> right{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                right += KRVXmlUtility::findXmlTagInfo("<start_tc>", file) == "01:00:00:00";
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(right.load(), 80);
}

TEST(KRVXmlUtility, UnusableFilesFailWithOneLogLine)
{
    TempDir dir;
    // Well formed, but the seven bytes of tags take it over the size limit.
    const std::string huge = "<a>" + std::string(XmlTree::kMaxDocumentBytes, 'x') + "</a>";
    // The binary row gives its length of 5 because it starts with a zero byte, where a plain C
    // string would end.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
            {"empty.xml", ""},
            {"binary.xml", std::string("\0\x01\x02\xff\xfe", 5)},
            {"text.xml", "no markup at all"},
            {"huge.xml", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write(c.name, c.bytes);
        // A new capture for every file, so that the count covers this one lookup.
        LogCapture log;
        EXPECT_FALSE(KRVXmlUtility::findXmlTagInfo("<a>", file));
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // The missing file and the folder given in place of a file add one line each. The count is
    // read before the two calls that follow, which are checked for their empty results alone.
    LogCapture log;
    EXPECT_FALSE(KRVXmlUtility::xmlDocumentForXmlFile(dir / "missing.xml"));
    EXPECT_FALSE(KRVXmlUtility::xmlDocumentForXmlFile(dir.path()));
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(KRVXmlUtility::leafKeysAndValuesFromXmlFile(dir / "missing.xml").empty());
    EXPECT_TRUE(KRVXmlUtility::nodesWithCompleteTagDescription("<a", dir / "missing.xml").empty());
}

TEST(KRVXmlUtility, RecoversMalformedMarkupAndNeverExpandsEntities)
{
    TempDir dir;
    // <c> and <d> are never closed; the parser has to close them itself when it meets </clip>, so
    // that "three" still ends up in <d>.
    const auto broken = dir.write("broken.xml", "<clip><b>one</b><c attr=\"x\">two<d>three</clip>");
    EXPECT_EQ(KRVXmlUtility::findXmlTagInfo("<b>", broken), "one");
    EXPECT_EQ(KRVXmlUtility::nodeWithName("d", broken).stringValue(), "three");

    // Each entity refers ten times to the one before it, so a full expansion of l9 would hold 10^9
    // copies of l0. The limit of 64 bytes below holds only if the reference stays unexpanded.
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY l0 \"lollollollollol\">";
    for (int i = 1; i < 10; ++i)
        bomb += fmt::format("<!ENTITY l{} \"&l{};&l{};&l{};&l{};&l{};&l{};&l{};&l{};&l{};&l{};\">", i, i - 1,
                            i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1);
    bomb += "]><r><v>&l9;</v></r>";
    const auto bombFile = dir.write("bomb.xml", bomb);
    XmlNode v = KRVXmlUtility::nodeWithName("v", bombFile);
    // The document must still parse and yield the node, or the size check would prove nothing.
    ASSERT_TRUE(v);
    EXPECT_LT(v.xmlString().size() + v.stringValue().size(), 64u);
}

TEST(KRVXmlUtility, StripsQuotedValues)
{
    // The value is what stands between the first two quotes after the descriptor, so a="1" ahead
    // of value="2" is passed over. Empty quotes give an empty string, which differs from finding
    // nothing. An empty descriptor finds nothing.
    const struct {
        std::optional<std::string> text;
        const char* descriptor;
        std::optional<std::string> expected;
    } cases[] = {
            {R"(<TimeCode startTc="01:00:00:00" other="x"/>)", "startTc=", "01:00:00:00"},
            {R"(<T a="1" value="2"/>)", "value", "2"},
            {R"(<T value="2/>)", "value", std::nullopt}, // one quote only
            {R"(<T value=2/>)", "value", std::nullopt},
            {R"(<T a="1"/>)", "value", std::nullopt},
            {std::nullopt, "value", std::nullopt},
            {R"(<T value=""/>)", "value", ""},
            {R"(<T value="1"/>)", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KRVXmlUtility::stripValueFromInfo(c.text, c.descriptor), c.expected)
                << c.text.value_or("nil");
}

TEST(KRVXmlUtility, WalksLeavesAndDescendantsWithoutLayoutWhitespace)
{
    TempDir dir;
    const auto file = dir.write("leaf.xml", "<a>\n  <b>1</b>\n  <c>2</c>\n  <n><b>3</b><e/></n>\n</a>\n");
    // The map holds one value per name, so the later <b> replaces "1" with "3". <n>, which has
    // only element children, maps to an empty string, while the childless <e/> and the root are
    // left out.
    const std::map<std::string, std::string> expected{{"b", "3"}, {"c", "2"}, {"n", ""}};
    EXPECT_EQ(KRVXmlUtility::leafKeysAndValuesFromXmlFile(file), expected);

    XmlNode root = KRVXmlUtility::xmlDocumentForXmlFile(file).rootElement();
    // Text nodes are written with a leading "#" to tell them from elements. The list is in
    // document order, each parent before its children, without the root and without the line
    // breaks and indents between tags.
    std::vector<std::string> names;
    for (const XmlNode& node : KRVXmlUtility::allDescendantsForNode(root))
        names.push_back(node.isElement() ? node.name() : "#" + node.stringValue());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "#1", "c", "#2", "n", "b", "#3", "e"}));

    XmlNode n = KRVXmlUtility::childNodeWithName("n", root);
    EXPECT_EQ(KRVXmlUtility::childNodeWithName("b", n).stringValue(), "3");
    // Names are compared with case here, unlike in the search by description in the next test.
    EXPECT_FALSE(KRVXmlUtility::childNodeWithName("B", n));
}

TEST(KRVXmlUtility, FindsNodesByDescriptionIgnoringCase)
{
    TempDir dir;
    const auto file =
            dir.write("items.xml", "<list><Item id=\"1\"><item id=\"2\"/></Item><other/><ITEM/></list>");
    // The outer Item and the item nested in it are both reported, in document order, and come back
    // with the case they have in the file.
    std::vector<std::string> found;
    for (const XmlNode& node : KRVXmlUtility::nodesWithCompleteTagDescription("<item", file))
        found.push_back(node.xmlString());
    EXPECT_EQ(found, (std::vector<std::string>{R"(<Item id="1"><item id="2"/></Item>)", R"(<item id="2"/>)",
                                               "<ITEM/>"}));
    // empty elements are compared written out in full
    EXPECT_EQ(KRVXmlUtility::nodesWithCompleteTagDescription("<item></item>", file).size(), 1u);
}

TEST(KRVXmlUtility, RemovesTheHeaderElementOrItsFollowerAndRewritesAtomically)
{
    TempDir dir;
    const std::string source = "<r><keep>1</keep><drop><x>2</x></drop><tail>3</tail></r>";
    const struct {
        bool header;
        std::vector<std::string> remaining;
    } cases[] = {
            {true, {"keep", "tail"}},
            {false, {"keep", "drop", "tail"}}, // the follower of <drop> is its first child <x>
    };
    for (const auto& c : cases) {
        // Written anew for each case, because the removal rewrites the file.
        const auto file = dir.write("doc.xml", source);
        ASSERT_TRUE(KRVXmlUtility::removeXMLNode("drop", file, c.header));
        std::vector<std::string> names;
        for (const XmlNode& node :
             KRVXmlUtility::allDescendantsForNode(KRVXmlUtility::xmlDocumentForXmlFile(file).rootElement())) {
            // Text nodes are skipped, so the lists compare element names alone. With the header
            // flag, <x> goes together with its parent <drop>.
            if (node.isElement())
                names.push_back(node.name());
        }
        EXPECT_EQ(names, c.remaining) << c.header;
    }
    const auto broken = dir.write("broken.xml", "not xml");
    LogCapture log;
    EXPECT_FALSE(KRVXmlUtility::removeXMLNode("drop", broken, true));
    // A removal that fails must leave the file as it was, byte for byte.
    EXPECT_EQ(test::readAll(broken), "not xml");
}

TEST(KRVXmlUtility, BuildsAndEditsElements)
{
    // When names and values differ in number no attribute is set at all, not even the first pair.
    // Missing text and empty text both give "<e/>".
    const struct {
        std::vector<std::string> names, values;
        std::optional<std::string> text;
        const char* expected;
    } cases[] = {
            {{"a", "b"}, {"1", "2"}, "t<&", R"(<e a="1" b="2">t&lt;&amp;</e>)"},
            {{"a", "b"}, {"1"}, std::nullopt, "<e/>"},
            {{}, {}, "", "<e/>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KRVXmlUtility::createElementWithName("e", c.names, c.values, c.text).xmlString(),
                  c.expected);

    TempDir dir;
    XmlNode parent = KRVXmlUtility::xmlDocumentForXmlFile(dir.write("p.xml", "<p><c>old</c><c>other</c></p>"))
                             .rootElement();
    // Taken before the update, so that the test holds the very text node that is about to be
    // replaced.
    XmlNode oldText = parent.children().front().children().front();
    // Only the first child of that name changes; the second <c> keeps "other".
    KRVXmlUtility::updateValueForChildWithName("c", parent, "new");
    EXPECT_EQ(parent.xmlString(), "<p><c>new</c><c>other</c></p>");
    EXPECT_EQ(oldText.stringValue(), "old"); // handles to replaced nodes stay valid
}

TEST(KRVXmlUtility, AncestorsAndNearestAttribute)
{
    TempDir dir;
    const auto file = dir.write("tree.xml", R"(<a rate="25"><b><c kind="x"/></b></a>)");
    const KRVXmlUtility utility;
    XmlNode c = KRVXmlUtility::nodeWithName("c", file);
    // Ancestors run from the nearest outwards, and the document node comes last, after the root
    // element.
    const std::vector<XmlNode> ancestors = utility.ancestorsForElement(c);
    ASSERT_EQ(ancestors.size(), 3u);
    EXPECT_EQ(ancestors[0].name(), "b");
    EXPECT_EQ(ancestors[1].name(), "a");
    EXPECT_TRUE(ancestors[2].isDocument());
    // The search begins with the element itself and then goes up, so "kind" is found on <c> and
    // "rate" two levels higher on <a>. An attribute found nowhere gives an empty node.
    EXPECT_EQ(utility.nearestElementWithAttribute("kind", c), c);
    EXPECT_EQ(utility.nearestElementWithAttribute("rate", c).name(), "a");
    EXPECT_FALSE(utility.nearestElementWithAttribute("none", c));
}

TEST(KRVXmlUtility, PrintsAndTrimsText)
{
    TempDir dir;
    const auto file = dir.write("p.xml", "<a><b>t</b><c><d/></c></a>");
    const KRVXmlUtility utility;
    LogCapture log;
    // Each level adds a tab. The root's closing tag gets a line of its own, while </c> follows its
    // last child directly.
    EXPECT_EQ(utility.spacedXmlStringForElement(KRVXmlUtility::xmlDocumentForXmlFile(file).rootElement(), 0),
              "<a>\n\t<b>t</b>\n\t<c>\n\t\t<d/></c>\n</a>");
    EXPECT_TRUE(log.contains("Look"));

    // Trailing white space is removed, while leading spaces before other text stay, as do tabs and
    // spaces inside it. A string of nothing but white space becomes empty.
    const struct {
        const char* in;
        const char* out;
    } trims[] = {{"  ab c\n", "  ab c"}, {"a \t b", "a \t b"}, {" \n ", ""}, {"", ""}};
    for (const auto& t : trims)
        EXPECT_EQ(utility.removeLeadingAndTrailingWhiteSpaceFromString(t.in), t.out);
}

} // namespace
} // namespace pellix
