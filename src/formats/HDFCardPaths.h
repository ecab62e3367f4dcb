// Path and listing helpers the camera-card utilities share: case-blind text tests on paths,
// folder listings in natural order, and paths built from a clip's path resolved whatever case
// the card's names were written in.
#pragma once

#include "formats/HDFNodeType.h"
#include "formats/HDFUtility.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix::card {

std::string upper(std::string_view text);
bool containsNoCase(std::string_view text, std::string_view part);
bool equalsNoCase(std::string_view a, std::string_view b);
bool endsWith(std::string_view text, std::string_view suffix);

// The name of the folder holding the item ("" for a path without one).
std::string folderName(const HDFURL& url);
// The item's name without its last extension.
std::string stem(const HDFURL& url);

// The folder holding the card a path lies in: the one its first card top folder (CONTENTS,
// PRIVATE, BPAV, XDROOT, DCIM, in any case) lies in, else the folder two levels above the path.
HDFURL cardRoot(const HDFURL& path);
// Whether the existing path, links followed, lies inside its card's root (links followed); a
// path that leads out of it (a link to /etc/passwd, a linked-away folder) is logged once.
bool insideCard(const HDFURL& path);

// The existing item a built path names, matched case-insensitively; empty when there is none or
// when it leads out of its card.
HDFURL resolve(const HDFURL& path);
// The existing regular file a built path names (case-insensitively); empty otherwise.
HDFURL resolveFile(const HDFURL& path);
// The existing folder a built path names (case-insensitively); empty otherwise.
HDFURL resolveFolder(const HDFURL& path);

// The path with the last occurrence of folderText (matched without regard to case) replaced
// by replacement; empty when folderText does not occur.
std::string replaceFolderText(std::string_view path, std::string_view folderText,
                              std::string_view replacement);

// The entries of a folder (resolved case-insensitively) in natural name order, leaving out those
// that lead out of the card; empty when it cannot be listed.
std::vector<HDFURL> listing(const HDFURL& folder);
// The entries of the folder for which keep answers true, as a volume: fewer than two is none.
std::vector<HDFURL> volume(const HDFURL& folder, const std::function<bool(const HDFURL&)>& keep);
// The files of the card's clip folders (the folders directly in parent) whose names hold
// extensionText and their folder's name, both in any case; fewer than two is none.
std::vector<HDFURL> clipFolderVolume(const HDFURL& parent, std::string_view extensionText);
// A list of fewer than two files counts as no volume.
std::vector<HDFURL> atLeastTwo(std::vector<HDFURL> files);

bool isFolder(const HDFURL& path);
bool isFile(const HDFURL& path);

// A card clip level from a sub-probe's level: 137 for video (bit 0x1), plus its audio bit 0x2.
HDFNodeType clipLevel(HDFNodeType subLevel);

// Asks the sub-probe for the item's playback level and hands answer(level) to the handler.
void askLevel(const HDFUtility& probe, const HDFURL& url, HDFNodeTypeHandler handler,
              std::function<HDFNodeType(HDFNodeType)> answer);

// The whole file read as text, at most maxBytes of it; empty when it cannot be read.
std::string readText(const HDFURL& path, size_t maxBytes = 4u << 20);
// At most the first count bytes of the file; empty when it cannot be opened.
std::string readPrefix(const HDFURL& path, size_t count);

} // namespace pellix::card
