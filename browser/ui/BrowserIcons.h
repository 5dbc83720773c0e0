// Icons of listing entries: the design's image names mapped to the desktop's
// icon theme, with a drawn stand-in when the theme has none, and the link
// overlay.
#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>

namespace browser {

// The theme icon standing for one of the design's image names ("LinkArrow",
// "up", "fldr", "docu", "srvr", "unfs"); drawn when the theme lacks it.
QIcon NamedIcon(const QString& imageName);
// The icon of an entry by its attribute bits and name: folders, servers and
// volumes by kind, files by the type their name suggests; links get the
// overlay.
QIcon IconForEntry(std::uint32_t attributes, const QString& name);
// `icon` at `size` with the named overlay drawn over it.
QIcon LinkIconOn(const QIcon& icon, const QString& overlayName, int size);

// Picks an installed icon theme when the platform names none.
void EnsureIconTheme();

}  // namespace browser
