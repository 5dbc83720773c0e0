// The clipboard form of a drag of address-book entries:
// - "KWEL AB Drag Info": a binary property list, an array with one data item
//   per entry, each the binary property list of the entry's keyed archive (a
//   stored server archives as its object's URI, any other entry as its fields);
// - "KWELCN AB Drag Info": present with no bytes; it marks the drag as the
//   address book's own;
// - the text "abc";
// - for a single entry only, its server's address as a URL (no user name or
//   password), so other programs can take it.
#pragma once

#include <QMimeData>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

#include "platform/Value.h"

inline constexpr const char* kABDragInfoType = "KWEL AB Drag Info";
inline constexpr const char* kABDragMarkType = "KWELCN AB Drag Info";
inline constexpr const char* kABDragText = "abc";

std::unique_ptr<QMimeData> MakeABDrag(const std::vector<plat::Dictionary>& archives,
                                      const std::optional<QUrl>& singleURL);
// The archives of a drag; empty when it carries none.
std::vector<plat::Dictionary> ReadABDrag(const QMimeData& data);
bool IsABDrag(const QMimeData& data);

// The URL of a server for a single drag: scheme by protocol, host and port.
std::optional<QUrl> ServerDragURL(std::int64_t protocol, const std::string& address);
