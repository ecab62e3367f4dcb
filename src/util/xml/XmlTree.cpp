/*
 * Turns XML bytes into a libxml2 document, strips its layout whitespace and controls when its
 * nodes are freed. parse() checks the size, sets up the library, reads in recover mode and cleans
 * the tree before any handle can exist. From then on nodes are only unlinked and collected, and
 * the destructor frees them together with the document.
 */
#include "util/xml/XmlTree.h"

#include <libxml/tree.h>

#include "base/Log.h"

#include <libxml/parser.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace pellix {

namespace {

// Counts just the four XML whitespace characters, so a text holding a non-breaking space is not
// blank. Missing text is.
bool isBlank(const xmlChar* text)
{
    if (!text)
        return true;
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    }
    return true;
}

bool hasElementChild(xmlNodePtr node)
{
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            return true;
    }
    return false;
}

// Drops the indentation between elements, as a reader that ignores layout whitespace sees it;
// text that stands alone in an element is kept.
void dropLayoutWhitespace(xmlNodePtr root)
{
    std::vector<xmlNodePtr> pending{root};
    while (!pending.empty()) {
        xmlNodePtr node = pending.back();
        pending.pop_back();
        // Decided per parent before its children are touched. In <a> <b> </b> </a> the two blanks
        // directly inside a go, while the one inside b stays because b has no element child.
        const bool mixed = hasElementChild(node);
        for (xmlNodePtr child = node->children; child;) {
            // Read before the child may be freed, since its next pointer is gone afterwards.
            xmlNodePtr next = child->next;
            if (mixed && child->type == XML_TEXT_NODE && isBlank(child->content)) {
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            } else if (child->type == XML_ELEMENT_NODE) {
                pending.push_back(child);
            }
            child = next;
        }
    }
}

// The library's global state must be set up once, before threads use it.
void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace

std::shared_ptr<XmlTree> XmlTree::parse(std::string_view bytes, std::string_view label)
{
    if (bytes.empty() || bytes.size() > kMaxDocumentBytes || bytes.size() > size_t(INT_MAX)) {
        logf("XML document {} has an unusable size of {} bytes", label, bytes.size());
        return nullptr;
    }
    initialiseLibrary();
    // Entity substitution is not requested, so references stay in the tree as nodes of their own.
    const int options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(),
                                                                             xmlFreeParserCtxt);
    xmlDocPtr doc = context ? xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()),
                                                nullptr, nullptr, options)
                            : nullptr;
    if (!doc) {
        logf("XML document {} could not be read", label);
        return nullptr;
    }
    // The tree owns the document from here on, so the early return for a missing root frees it as
    // well.
    std::shared_ptr<XmlTree> tree(new XmlTree(doc));
    tree->wellFormed_ = context->wellFormed != 0;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root) {
        logf("XML document {} has no root element", label);
        return nullptr;
    }
    dropLayoutWhitespace(reinterpret_cast<xmlNodePtr>(doc));
    return tree;
}

std::shared_ptr<XmlTree> XmlTree::makeScratch()
{
    initialiseLibrary();
    return std::shared_ptr<XmlTree>(new XmlTree(xmlNewDoc(BAD_CAST "1.0")));
}

XmlTree::~XmlTree()
{
    // Freed before the document, because their names may live in its string dictionary. Each entry
    // was unlinked from its parent, so none is freed again as part of another node.
    for (xmlNodePtr node : retired_)
        xmlFreeNode(node);
    xmlFreeDoc(doc_);
}

void XmlTree::retire(xmlNodePtr node)
{
    // A second entry for the same node would free it twice in the destructor.
    if (!node || std::find(retired_.begin(), retired_.end(), node) != retired_.end())
        return;
    xmlUnlinkNode(node);
    retired_.push_back(node);
}

} // namespace pellix
