/*
 * Looks up, edits and prints XML through XmlNode. Each method that takes a path parses the file
 * anew, so nodes from two calls belong to different trees. Tags are matched as text: a prefix such
 * as "<clip>" is compared with the start of a node's written-out markup, after mayBeginWith has
 * ruled out nodes that cannot match. removeXMLNode is the one method that writes a file back; the
 * other edits stay with the node they are given.
 */
#include "util/xml/KRVXmlUtility.h"

#include "base/Log.h"
#include "util/fs/FileContents.h"

#include <libxml/tree.h>

#include <algorithm>

namespace pellix {

namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool beginsWith(std::string_view text, std::string_view prefix, bool ignoreCase)
{
    // std::equal below reads as many characters from the text as the prefix has, so a shorter text
    // must be turned away first.
    if (text.size() < prefix.size())
        return false;
    if (!ignoreCase)
        return text.substr(0, prefix.size()) == prefix;
    return std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

// Rules out, without writing the node out, nodes whose markup cannot begin with prefix:
// an element's markup begins with "<" and its name, other markup with "<!" or "<?", text never with "<".
bool mayBeginWith(const XmlNode& node, std::string_view prefix, bool ignoreCase)
{
    if (prefix.empty())
        return true;
    if (prefix[0] != '<')
        return !node.isElement();
    // A lone "<" fits comments and processing instructions too, so it cannot rule them out.
    if (!node.isElement())
        return prefix.size() < 2 || prefix[1] == '!' || prefix[1] == '?';
    const std::string_view afterBracket = prefix.substr(1);
    const size_t end = afterBracket.find_first_of(" \t\r\n/>");
    const std::string name = node.name();
    // Without a character that ends the name, the prefix may stop inside it: "<cl" still admits an
    // element named "clip".
    if (end == std::string_view::npos)
        return beginsWith(name, afterBracket, ignoreCase);
    const std::string_view wanted = afterBracket.substr(0, end);
    // Here the name is complete, so it has to match in full: "<clip>" rejects "clipitem" by its
    // length before any markup is written.
    return name.size() == wanted.size() && beginsWith(name, wanted, ignoreCase);
}

bool markupBeginsWith(const XmlNode& node, std::string_view prefix, bool ignoreCase = false,
                      bool expandEmpty = false)
{
    // The cheap test must come first, because xmlString writes out the node with its whole
    // subtree.
    return mayBeginWith(node, prefix, ignoreCase) &&
           beginsWith(node.xmlString(expandEmpty), prefix, ignoreCase);
}

void removeAll(std::string& text, std::string_view what)
{
    // An empty string is found at every position and erases nothing, so the loop would not end.
    if (what.empty())
        return;
    // The search resumes at the erased spot, because the following text has moved there; adjacent
    // repeats are thus all removed.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

std::string replaceAll(std::string_view text, std::string_view what, std::string_view with)
{
    std::string out;
    size_t from = 0;
    // The empty test guards against endless matches. Searching goes on behind each match in the
    // source text, so inserted text is not searched again: replacing "<" with "</" ends.
    for (size_t at = text.find(what); !what.empty() && at != std::string_view::npos;
         at = text.find(what, from)) {
        out.append(text.substr(from, at - from)).append(with);
        from = at + what.size();
    }
    return out.append(text.substr(from));
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
        parts.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
    // The rest is stored even when empty, so the result has one part more than there are
    // separators: "<a>x</a>" split at "<" gives "", "a>x" and "/a>".
    parts.emplace_back(text.substr(from));
    return parts;
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

XmlNode KRVXmlUtility::xmlDocumentForXmlFile(const std::filesystem::path& path)
{
    // A file that cannot be read within the size limit gives an empty node, as does one that fails
    // to parse; callers test the node for this.
    std::optional<std::string> bytes = FileContents::read(path, XmlTree::kMaxDocumentBytes);
    if (!bytes)
        return {};
    std::shared_ptr<XmlTree> tree = XmlTree::parse(*bytes, path.string());
    if (!tree)
        return {};
    // A libxml2 document starts with the same fields as a node, which is what permits the cast.
    // The result is the document node, so callers go through rootElement to reach the top element.
    return XmlNode(tree, reinterpret_cast<xmlNodePtr>(tree->document()));
}

std::optional<std::string> KRVXmlUtility::findXmlTagInfo(std::string_view tagText,
                                                         const std::filesystem::path& path)
{
    return findXmlTagInfo(tagText, path, std::nullopt);
}

std::optional<std::string> KRVXmlUtility::findXmlTagInfo(std::string_view tagText,
                                                         const std::filesystem::path& path,
                                                         const std::optional<std::string>& descriptor)
{
    XmlNode document = xmlDocumentForXmlFile(path);
    if (!document)
        return std::nullopt;
    std::optional<std::string> found = findTagLine(tagText, document, descriptor);
    // With a descriptor the caller gets the markup whole, tags and attributes included, ready for
    // stripValueFromInfo.
    if (!found || descriptor)
        return found;
    // For "<name>" the closing tag becomes "</name>", and removing both turns "<name>Clip</name>"
    // into "Clip". Every occurrence goes, including those of nested elements with the same tag.
    const std::string closing = replaceAll(tagText, "<", "</");
    removeAll(*found, tagText);
    removeAll(*found, closing);
    return found;
}

std::optional<std::string> KRVXmlUtility::findTagLine(std::string_view tagText, const XmlNode& document,
                                                      const std::optional<std::string>& descriptor)
{
    if (tagText.empty())
        return std::nullopt; // an empty prefix names no tag
    // The walk starts behind the root, so the root element's own tag is not matched.
    for (XmlNode node = document.rootElement().nextNode(); node; node = node.nextNode()) {
        if (!mayBeginWith(node, tagText, false))
            continue;
        std::string markup = node.xmlString();
        // The descriptor is sought in the complete markup, so it may also stand in a descendant;
        // the first node that passes both tests wins.
        if (beginsWith(markup, tagText, false) &&
            (!descriptor || markup.find(*descriptor) != std::string::npos))
            return markup;
    }
    return std::nullopt;
}

std::optional<std::string> KRVXmlUtility::stripValueFromInfo(const std::optional<std::string>& text,
                                                             std::string_view descriptor)
{
    if (!text || descriptor.empty())
        return std::nullopt;
    // Takes the first quoted text after the descriptor. In <clip id="c7"> with "id", the
    // descriptor is at 6 and the quotes at 9 and 12, so two characters from 10 on give "c7". An
    // empty pair of quotes gives an empty string, not nullopt.
    const size_t at = text->find(descriptor);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t open = text->find('"', at);
    if (open == std::string::npos)
        return std::nullopt;
    const size_t close = text->find('"', open + 1);
    if (close == std::string::npos)
        return std::nullopt;
    return text->substr(open + 1, close - open - 1);
}

XmlNode KRVXmlUtility::childNodeWithName(std::string_view name, const XmlNode& parent)
{
    // Looks at direct children only and takes the first with the name; deeper nodes need
    // nodeWithName or allDescendantsForNode.
    for (const XmlNode& child : parent.children()) {
        if (child.name() == name)
            return child;
    }
    return {};
}

XmlNode KRVXmlUtility::nodeWithName(std::string_view name, const std::filesystem::path& path)
{
    XmlNode document = xmlDocumentForXmlFile(path);
    // The root's own name is not tested, since the walk starts at the node after it.
    for (XmlNode node = document.rootElement().nextNode(); node; node = node.nextNode()) {
        if (node.name() == name)
            return node;
    }
    return {};
}

std::vector<XmlNode> KRVXmlUtility::allDescendantsForNode(const XmlNode& node)
{
    std::vector<XmlNode> out;
    std::vector<XmlNode> pending = node.children();
    // The stack is popped from the back, so children go in reversed to come out in document order.
    // For children a (holding b) and c, the result is a, b, c. The explicit stack keeps deep
    // nesting off the call stack, and the starting node is not part of the result.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        XmlNode current = pending.back();
        pending.pop_back();
        out.push_back(current);
        std::vector<XmlNode> kids = current.children();
        pending.insert(pending.end(), kids.rbegin(), kids.rend());
    }
    return out;
}

std::map<std::string, std::string>
KRVXmlUtility::leafKeysAndValuesFromXmlFile(const std::filesystem::path& path)
{
    std::map<std::string, std::string> out;
    XmlNode document = xmlDocumentForXmlFile(path);
    if (!document)
        return out;
    for (const XmlNode& node : allDescendantsForNode(document.rootElement())) {
        // The text inside an element is a leaf node of its own, so the key is the parent's name:
        // "<name>Clip</name>" is stored as "name" with "Clip". When a name repeats, the later
        // value replaces the earlier one.
        if (node.childCount() == 0)
            out[node.parent().name()] = node.stringValue();
    }
    return out;
}

void KRVXmlUtility::updateValueForChildWithName(std::string_view name, const XmlNode& element,
                                                std::string_view value)
{
    // Just the first direct child with the name is addressed, and no file is written here.
    XmlNode child = childNodeWithName(name, element);
    child.setStringValue(value);
}

XmlNode KRVXmlUtility::createElementWithName(std::string_view name,
                                             const std::vector<std::string>& attributeNames,
                                             const std::vector<std::string>& attributeValues,
                                             const std::optional<std::string>& stringValue)
{
    if (name.empty()) {
        logLine("An XML element needs a name");
        return {};
    }
    std::shared_ptr<XmlTree> tree = XmlTree::makeScratch();
    // A string_view need not end in a zero byte, which libxml2 expects of the name.
    const std::string nameCopy(name);
    xmlNodePtr raw = xmlNewDocNode(tree->document(), nullptr, BAD_CAST nameCopy.c_str(), nullptr);
    if (!raw)
        return {};
    // xmlNewDocNode notes the document in the node but does not link the node into it, so the node
    // is handed to the tree separately.
    tree->adopt(raw);
    XmlNode element(tree, raw);
    // Names and values pair up by index. When the counts differ no attribute is added at all, yet
    // the element is still returned.
    if (!attributeNames.empty() && attributeNames.size() == attributeValues.size()) {
        for (size_t i = 0; i < attributeNames.size(); ++i)
            element.addAttribute(attributeNames[i], attributeValues[i]);
    }
    if (stringValue)
        element.setStringValue(*stringValue);
    return element;
}

bool KRVXmlUtility::removeXMLNode(std::string_view name, const std::filesystem::path& path, bool tagIsHeader)
{
    XmlNode document = xmlDocumentForXmlFile(path);
    if (!document)
        return false;
    // The ">" belongs to the compared text, so an element whose tag carries attributes does not
    // match.
    const std::string opening = "<" + std::string(name) + ">";
    const std::string closing = "</" + std::string(name) + ">";
    bool removing = false;
    // A detached node's walk goes on inside its own subtree only, so at most one subtree goes.
    for (XmlNode node = document.rootElement().nextNode(); node; node = node.nextNode()) {
        if (markupBeginsWith(node, closing))
            removing = false;
        if (removing)
            node.detach();
        if (markupBeginsWith(node, opening)) {
            if (tagIsHeader)
                node.detach();
            removing = true;
        }
    }
    xmlChar* memory = nullptr;
    int size = 0;
    // libxml2 allocates the output buffer, so it has to be released with xmlFree on the failing
    // path too. The document is written even when no node matched.
    xmlDocDumpFormatMemoryEnc(document.tree()->document(), &memory, &size, "UTF-8", 1);
    if (!memory || size <= 0) {
        xmlFree(memory);
        logf("Cannot write the XML document {}", path.string());
        return false;
    }
    const bool written = FileContents::writeAtomically(
            path, std::string_view(reinterpret_cast<const char*>(memory), static_cast<size_t>(size)));
    // The view passed to the write points into this buffer, so it may be freed only afterwards.
    xmlFree(memory);
    return written;
}

void KRVXmlUtility::recursivleyFindChildNodeFromParent(const XmlNode& node, std::string_view tagDescription,
                                                       std::vector<XmlNode>& found)
{
    // Does not call itself: allDescendantsForNode has already flattened the tree. Matches are
    // appended, so what the caller's vector held before stays in it.
    for (const XmlNode& child : allDescendantsForNode(node)) {
        // The two flags make the comparison ignore ASCII letter case and ask xmlString to expand
        // empty elements.
        if (markupBeginsWith(child, tagDescription, true, true))
            found.push_back(child);
    }
}

std::vector<XmlNode> KRVXmlUtility::nodesWithCompleteTagDescription(std::string_view tagDescription,
                                                                    const std::filesystem::path& path)
{
    std::vector<XmlNode> found;
    XmlNode document = xmlDocumentForXmlFile(path);
    // Starting from the document node puts the root element among the descendants, so it can match
    // here, unlike in findXmlTagInfo.
    if (document)
        recursivleyFindChildNodeFromParent(document, tagDescription, found);
    return found;
}

std::vector<XmlNode> KRVXmlUtility::ancestorsForElement(const XmlNode& node) const
{
    std::vector<XmlNode> out;
    // The nearest parent comes first, and the node itself is left out.
    for (XmlNode current = node.parent(); current; current = current.parent())
        out.push_back(current);
    return out;
}

XmlNode KRVXmlUtility::nearestElementWithAttribute(std::string_view attributeName,
                                                   const XmlNode& element) const
{
    // The element itself is tested before its ancestors, and the climb ends at the first node that
    // is not an element.
    for (XmlNode current = element; current.isElement(); current = current.parent()) {
        if (current.hasAttribute(attributeName))
            return current;
    }
    return {};
}

std::string KRVXmlUtility::spacedXmlStringForElement(const XmlNode& element, int32_t depth) const
{
    // Each part is a tag without its "<", plus the text behind it. "<a><b>x</b></a>" gives "",
    // "a>", "b>x", "/b>" and "/a>", and prints as three lines: <a>, then <b>x</b> behind one tab,
    // then </a>.
    const std::vector<std::string> parts = split(element.xmlString(), '<');
    const auto tabs = [](int32_t count) {
        // A negative count would turn into a huge length in the cast, so it is raised to 0 first.
        return std::string(static_cast<size_t>(std::max(count, 0)), '\t');
    };
    const auto opensClosing = [](const std::string& part) { return !part.empty() && part[0] == '/'; };
    std::string out;
    int32_t level = depth;
    // Each round looks ahead to the next part, so the last one is written after the loop.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty())
            continue;
        const bool closing = opensClosing(part);
        const bool nextClosing = opensClosing(parts[i + 1]);
        const bool prevClosing = i > 0 && opensClosing(parts[i - 1]);
        // A closing tag right behind its own opening tag stays on that line and gets no tabs.
        if (prevClosing || !closing)
            out += tabs(level);
        out += "<" + part;
        if (closing || !nextClosing)
            out += "\n";
        // The level rises when one opening tag follows another and falls when two closing tags
        // meet; an opening tag with its closing tag next leaves it as it is.
        if (!closing && !nextClosing)
            ++level;
        else if (closing && nextClosing)
            level = std::max(level - 1, 0);
    }
    out += tabs(depth) + "<" + parts.back();
    logLine("Look");
    return out;
}

std::string KRVXmlUtility::removeLeadingAndTrailingWhiteSpaceFromString(std::string_view text) const
{
    std::string out;
    std::string held;
    for (char c : text) {
        if (isWhiteSpace(c)) {
            // White space is held back until another character follows, so a run at the end is
            // dropped: "a b  " gives "a b".
            held += c;
            continue;
        }
        out += held;
        held.clear();
        out += c;
    }
    return out;
}

} // namespace pellix
