// What the side bar asks of the desktop: a place's own icon as PNG data, and
// whether a place lies on removable media (mounted under /media, /run/media
// or /mnt, where desktops mount sticks and discs).
#pragma once

#include <string>

std::string PlaceIconData(const std::string& path);
bool IsOnRemovableMedia(const std::string& path);
