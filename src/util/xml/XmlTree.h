// Owns one libxml2 tree (a parsed document, or the scratch document of a lone element) and
// every node detached from it, so node handles into the tree stay valid while any of them lives.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// libxml2 stays private to the library: its types are only named here.
struct _xmlDoc;
struct _xmlNode;

namespace pellix {

class XmlTree {
public:
    // Largest XML text accepted, in bytes.
    static constexpr size_t kMaxDocumentBytes = 32u << 20;

    // Parses in recover mode (malformed markup is repaired), never touching the network or
    // external entities. nullptr with one log line when nothing usable comes out.
    static std::shared_ptr<XmlTree> parse(std::string_view bytes, std::string_view label);
    // An empty document that holds nodes made by hand.
    static std::shared_ptr<XmlTree> makeScratch();

    ~XmlTree();
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    _xmlDoc* document() const { return doc_; }
    // False when the markup had to be repaired (a cut-off file, a broken tag): what came out may
    // hold half a value.
    bool wellFormed() const { return wellFormed_; }
    // Unlinks the node from its parent; it stays allocated until the tree goes.
    void retire(_xmlNode* node);
    // Keeps a node that belongs to no parent alive until the tree goes.
    void adopt(_xmlNode* node) { retired_.push_back(node); }

private:
    explicit XmlTree(_xmlDoc* doc) : doc_(doc) {}

    _xmlDoc* doc_ = nullptr;
    bool wellFormed_ = true;
    std::vector<_xmlNode*> retired_;
};

} // namespace pellix
