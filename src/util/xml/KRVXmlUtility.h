// Reads values out of camera sidecar XML files and finds, edits and prints XML nodes.
// Stateless; every call that takes a path opens its own document.
#pragma once

#include "util/xml/XmlNode.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix {

class KRVXmlUtility {
public:
    static KRVXmlUtility xmlUtility() { return {}; }

    // The document node of the file, or a null handle (with a log line) when it cannot be read.
    static XmlNode xmlDocumentForXmlFile(const std::filesystem::path& path);

    // The first node after the root element whose markup begins with tagText (and holds the
    // descriptor when one is given): with a descriptor its whole markup, without one the markup
    // with tagText and its closing form removed.
    static std::optional<std::string> findXmlTagInfo(std::string_view tagText,
                                                     const std::filesystem::path& path);
    static std::optional<std::string> findXmlTagInfo(std::string_view tagText,
                                                     const std::filesystem::path& path,
                                                     const std::optional<std::string>& descriptor);
    static std::optional<std::string> findTagLine(std::string_view tagText, const XmlNode& document,
                                                  const std::optional<std::string>& descriptor);
    // The text between the two double quotes that follow the descriptor.
    static std::optional<std::string> stripValueFromInfo(const std::optional<std::string>& text,
                                                         std::string_view descriptor);

    static XmlNode childNodeWithName(std::string_view name, const XmlNode& parent);
    static XmlNode nodeWithName(std::string_view name, const std::filesystem::path& path);
    static std::vector<XmlNode> allDescendantsForNode(const XmlNode& node);
    // Leaf string values keyed by the name of their parent; later leaves overwrite earlier ones.
    static std::map<std::string, std::string> leafKeysAndValuesFromXmlFile(const std::filesystem::path& path);

    static void updateValueForChildWithName(std::string_view name, const XmlNode& element,
                                            std::string_view value);
    static XmlNode createElementWithName(std::string_view name,
                                         const std::vector<std::string>& attributeNames,
                                         const std::vector<std::string>& attributeValues,
                                         const std::optional<std::string>& stringValue);
    // Removes the element opened by "<name>" (tagIsHeader) or the node that follows it, then
    // rewrites the file atomically. false, file untouched, when it cannot be read or written.
    static bool removeXMLNode(std::string_view name, const std::filesystem::path& path, bool tagIsHeader);
    // Appends, in pre-order, every node beneath node whose expanded markup begins with the
    // description (ignoring ASCII case).
    static void recursivleyFindChildNodeFromParent(const XmlNode& node, std::string_view tagDescription,
                                                   std::vector<XmlNode>& found);
    static std::vector<XmlNode> nodesWithCompleteTagDescription(std::string_view tagDescription,
                                                                const std::filesystem::path& path);

    // The parent, its parent and so on up to the document node, nearest first.
    std::vector<XmlNode> ancestorsForElement(const XmlNode& node) const;
    // The element or its nearest ancestor element that carries the attribute.
    XmlNode nearestElementWithAttribute(std::string_view attributeName, const XmlNode& element) const;
    // The element's markup, one tag per line, indented with one tab per level from depth on.
    std::string spacedXmlStringForElement(const XmlNode& element, int32_t depth) const;
    // Drops trailing white space; white space at the start and inside stays.
    std::string removeLeadingAndTrailingWhiteSpaceFromString(std::string_view text) const;
};

} // namespace pellix
