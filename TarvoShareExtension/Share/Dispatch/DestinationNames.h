#pragma once
// What an upload's items become in the folder they all go to on the server. Each item keeps its
// own name unless an earlier item arrives under the same one (two notes, two config.txt from
// different folders, two folders named site): it then gets the first free "<stem>-<n>.<ext>",
// n from 2, so that no item overwrites another. One item, or items whose names differ, keep
// every name as it is. And the folder an unzipping recipe empties before it extracts there,
// which a person is told of before Send.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TarvoShareExtension/Intake/RenamedMember.h"
#include "TarvoShareExtension/Share/Model/Draft.h"

namespace tarvo::share {

// The name each item is uploaded under, in item order, from the names the items travel under
// (TempItem::filename). Names meet as the server would store them (RemoteTransfer::safeFileName).
std::vector<std::string> itemDestinationNames(const std::vector<std::string>& filenames);

// The items that arrive under another name than their own (one met by an earlier item, or one
// with blanks around it): "<name> (item <ordinal>)" and the name the server stores.
// ordinals: each item's place among the shared items, from 1.
std::vector<RenamedMember> renamedItems(const std::vector<std::string>& filenames,
                                        const std::vector<std::size_t>& ordinals);

// The name the item a recipe runs on arrives under (the only item, else the primary one);
// nothing when there is no such item.
std::optional<std::string> primaryDestinationName(const std::vector<std::string>& filenames,
                                                  std::optional<std::size_t> primaryIndex);

// Why the draft's recipe cannot unzip the item uploaded under `destinationName` where the draft
// puts it, as Send would refuse it (an extraction folder that is the upload itself: a file named
// ".zip"); nothing when it can, or when the draft does not unzip.
std::optional<std::string> unzipRefusal(const Draft& draft, std::string_view destinationName);

// The folder the draft's recipe empties and unzips the item into, the item uploaded under
// `destinationName`, as people read a folder on the server ("/apps", "/sites/sample/webapp");
// nothing when the draft does not unzip after an upload, or cannot (unzipRefusal).
std::optional<std::string> folderUnzipReplaces(const Draft& draft, std::string_view destinationName);

// "Unzip replaces any folder /apps on Alpha" (", /www/apps on Beta" for each further server):
// each folder with the label of the server it is on. "" for none.
std::string unzipReplacesText(const std::vector<std::pair<std::string, std::string>>& folderOnServer);

}  // namespace tarvo::share
