// A handle to one node of an XmlTree (document, element, text, comment ...); keeps its tree alive.
// A default-made handle is null and answers every question with an empty result.
#pragma once

#include "util/xml/XmlTree.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix {

class XmlNode {
public:
    XmlNode() = default;
    XmlNode(std::shared_ptr<XmlTree> tree, _xmlNode* node);

    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlNode& other) const { return node_ == other.node_; }

    bool isDocument() const;
    bool isElement() const;
    // Qualified element or attribute name, processing-instruction target; empty for other kinds.
    std::string name() const;
    // The node's markup; expandEmpty writes empty elements as an opening and a closing tag.
    std::string xmlString(bool expandEmpty = false) const;
    // The concatenated text of the node and its descendants.
    std::string stringValue() const;
    // Replaces the node's content with one text node (elements) or its text (other nodes).
    void setStringValue(std::string_view text);

    XmlNode parent() const;
    XmlNode rootElement() const; // of the document this node belongs to
    std::vector<XmlNode> children() const;
    size_t childCount() const;
    // Document order: first child, else next sibling, else the next sibling of the nearest ancestor.
    XmlNode nextNode() const;

    bool hasAttribute(std::string_view attributeName) const;
    std::optional<std::string> attribute(std::string_view attributeName) const;
    void addAttribute(std::string_view attributeName, std::string_view value);

    // Removes the node from its parent; the handle stays usable.
    void detach();

    const std::shared_ptr<XmlTree>& tree() const { return tree_; }
    _xmlNode* raw() const { return node_; }

private:
    XmlNode wrap(_xmlNode* node) const { return XmlNode(tree_, node); }

    std::shared_ptr<XmlTree> tree_;
    _xmlNode* node_ = nullptr;
};

} // namespace pellix
