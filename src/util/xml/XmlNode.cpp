/*
 * Walks, reads and edits a libxml2 tree through light handles that share ownership of that tree.
 * Navigation goes through firstVisibleChild() and nextVisibleSibling(), so child lists, counts,
 * text gathering and document-order stepping agree on which nodes exist. Edits that take nodes out
 * hand them to XmlTree::retire() instead of freeing them, which keeps other handles to those nodes
 * usable. Names, values and markup are returned as copies, so they don't change with later edits.
 */
#include "util/xml/XmlNode.h"

#include <libxml/tree.h>

#include <libxml/xmlsave.h>

#include <functional>

namespace pellix {

namespace {

// Nodes a reader of the tree sees; the document type declaration stays out of the walks.
bool isVisible(xmlNodePtr node)
{
    return node->type != XML_DTD_NODE;
}

// Entity references are leaves: their children belong to the entity declaration.
xmlNodePtr firstVisibleChild(xmlNodePtr node)
{
    // An attribute keeps its value in child text nodes. Treating it as childless hides those from
    // the walks; stringValue() reads them on a path of its own.
    if (node->type == XML_ENTITY_REF_NODE || node->type == XML_ATTRIBUTE_NODE)
        return nullptr;
    xmlNodePtr child = node->children;
    while (child && !isVisible(child))
        child = child->next;
    return child;
}

xmlNodePtr nextVisibleSibling(xmlNodePtr node)
{
    xmlNodePtr sibling = node->next;
    while (sibling && !isVisible(sibling))
        sibling = sibling->next;
    return sibling;
}

std::string text(const xmlChar* chars)
{
    return chars ? std::string(reinterpret_cast<const char*>(chars)) : std::string();
}

// Uses an explicit stack, so deep nesting can't exhaust the call stack. Comments and processing
// instructions below the start node add nothing.
void appendText(xmlNodePtr node, std::string& out)
{
    std::vector<xmlNodePtr> pending{node};
    while (!pending.empty()) {
        xmlNodePtr current = pending.back();
        pending.pop_back();
        if (current->type == XML_TEXT_NODE || current->type == XML_CDATA_SECTION_NODE) {
            out += text(current->content);
            continue;
        }
        if (current->type != XML_ELEMENT_NODE && current->type != XML_DOCUMENT_NODE)
            continue;
        std::vector<xmlNodePtr> kids;
        for (xmlNodePtr child = firstVisibleChild(current); child; child = nextVisibleSibling(child))
            kids.push_back(child);
        // Pushed in reverse so that they pop in document order: for <a>x<b>y</b>z</a> the stack
        // receives z, b, x, and the result is "xyz".
        pending.insert(pending.end(), kids.rbegin(), kids.rend());
    }
}

} // namespace

// A null node also drops the tree, so a null handle keeps no document alive and navigation can
// wrap a null pointer without checking it first.
XmlNode::XmlNode(std::shared_ptr<XmlTree> tree, xmlNodePtr node)
    : tree_(node ? std::move(tree) : nullptr), node_(node)
{
}

bool XmlNode::isDocument() const
{
    return node_ && node_->type == XML_DOCUMENT_NODE;
}

bool XmlNode::isElement() const
{
    return node_ && node_->type == XML_ELEMENT_NODE;
}

std::string XmlNode::name() const
{
    if (!node_)
        return {};
    switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        if (node_->ns && node_->ns->prefix)
            return text(node_->ns->prefix) + ":" + text(node_->name);
        return text(node_->name);
    case XML_PI_NODE:
        return text(node_->name);
    // libxml2 gives text and comment nodes internal names such as "text"; they are reported as
    // nameless so that they can't match a tag name.
    default:
        return {};
    }
}

std::string XmlNode::xmlString(bool expandEmpty) const
{
    if (!node_)
        return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return {};
    const int options = XML_SAVE_NO_DECL | (expandEmpty ? XML_SAVE_NO_EMPTY : 0);
    std::string out;
    if (xmlSaveCtxtPtr context = xmlSaveToBuffer(buffer, "UTF-8", options)) {
        xmlSaveTree(context, node_);
        // Closing flushes the output into the buffer, so the content may be read only after this
        // call.
        xmlSaveClose(context);
        out = text(xmlBufferContent(buffer));
    }
    xmlBufferFree(buffer);
    // libxml2 ends a serialised document with a newline; dropping it makes a document's markup end
    // like an element's.
    if (node_->type == XML_DOCUMENT_NODE && !out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string XmlNode::stringValue() const
{
    std::string out;
    if (!node_)
        return out;
    if (node_->type == XML_COMMENT_NODE || node_->type == XML_PI_NODE) {
        return text(node_->content);
    }
    if (node_->type == XML_ATTRIBUTE_NODE) {
        for (xmlNodePtr child = node_->children; child; child = child->next)
            out += text(child->content);
        return out;
    }
    appendText(node_, out);
    return out;
}

void XmlNode::setStringValue(std::string_view value)
{
    if (!node_)
        return;
    const std::string copy(value);
    if (node_->type != XML_ELEMENT_NODE) {
        xmlNodeSetContentLen(node_, BAD_CAST copy.c_str(), static_cast<int>(copy.size()));
        return;
    }
    // Relies on retire() unlinking the first child, which moves the next one to the front until
    // none is left. An empty value leaves the element without children.
    while (node_->children)
        tree_->retire(node_->children);
    if (!copy.empty())
        xmlAddChild(node_,
                    xmlNewDocTextLen(node_->doc, BAD_CAST copy.c_str(), static_cast<int>(copy.size())));
}

XmlNode XmlNode::parent() const
{
    return node_ ? wrap(node_->parent) : XmlNode();
}

XmlNode XmlNode::rootElement() const
{
    return node_ && node_->doc ? wrap(xmlDocGetRootElement(node_->doc)) : XmlNode();
}

std::vector<XmlNode> XmlNode::children() const
{
    std::vector<XmlNode> out;
    if (!node_)
        return out;
    for (xmlNodePtr child = firstVisibleChild(node_); child; child = nextVisibleSibling(child))
        out.push_back(wrap(child));
    return out;
}

size_t XmlNode::childCount() const
{
    size_t count = 0;
    if (!node_)
        return count;
    for (xmlNodePtr child = firstVisibleChild(node_); child; child = nextVisibleSibling(child))
        ++count;
    return count;
}

XmlNode XmlNode::nextNode() const
{
    if (!node_)
        return {};
    if (xmlNodePtr child = firstVisibleChild(node_))
        return wrap(child);
    // Climbs from the node itself until some level has a following sibling. In
    // <r><a>y</a><b/></r>, y has neither child nor sibling, so the step goes up to a and yields b.
    // After the last node the climb passes the document and the result is null.
    for (xmlNodePtr current = node_; current; current = current->parent) {
        if (xmlNodePtr sibling = nextVisibleSibling(current))
            return wrap(sibling);
    }
    return {};
}

bool XmlNode::hasAttribute(std::string_view attributeName) const
{
    return attribute(attributeName).has_value();
}

std::optional<std::string> XmlNode::attribute(std::string_view attributeName) const
{
    if (!isElement())
        return std::nullopt;
    for (xmlAttrPtr attr = node_->properties; attr; attr = attr->next) {
        // libxml2 lays out the leading fields of an attribute like those of a node, so the cast
        // lets name() and stringValue() work on it. The comparison uses the qualified name, prefix
        // included.
        XmlNode attrNode(tree_, reinterpret_cast<xmlNodePtr>(attr));
        if (attrNode.name() == attributeName)
            return attrNode.stringValue();
    }
    return std::nullopt;
}

void XmlNode::addAttribute(std::string_view attributeName, std::string_view value)
{
    if (!isElement())
        return;
    // libxml2 expects zero-terminated strings, which a string_view doesn't promise.
    const std::string nameCopy(attributeName);
    const std::string valueCopy(value);
    xmlNewProp(node_, BAD_CAST nameCopy.c_str(), BAD_CAST valueCopy.c_str());
}

void XmlNode::detach()
{
    // A node without a parent, such as the document or one already detached, is left as it is.
    if (node_ && node_->parent)
        tree_->retire(node_);
}

} // namespace pellix
