// The interface layer's string helpers: the remote-path rules of PathUtil on
// QString, and the shortened forms of long texts that labels show.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>

#include "core/XString.h"  // ESrvTypes

namespace NString {

// --- Remote paths (the rules of pathutil, see core/PathUtil.h) ---

ESrvTypes GuessPathType(const QString& path);
QString StringByAddingFinishedSlash(const QString& path);
QString StringByAddingFinishedSlash(const QString& path, ESrvTypes type);
QString StringByAppendingRemotePathComponent(const QString& path, const QString& component,
                                             ESrvTypes type);
QString StringByAppendingRemotePathComponent(const QString& path, const QString& component,
                                             bool vmsFile);
QString LastRemotePathComponent(const QString& path, ESrvTypes type);
QString SuperRemotePathComponent(const QString& path, ESrvTypes type);
bool IsAbsolutePath(const QString& path, ESrvTypes type);
QString PathWithPercents(const QString& path);

// --- Shortened texts ---

// Texts this long or longer are shortened by StringByAbbreviating.
inline constexpr qsizetype kAbbreviateFrom = 74;
inline constexpr qsizetype kAbbreviateHead = 20;
inline constexpr qsizetype kAbbreviateTail = 49;

// The first 20 characters, "..." and the last 49 for texts of 74 or more.
QString StringByAbbreviating(const QString& text);
// When longer than pre + suff + 3: the first `pre` characters, "..." and the
// last suff - 1 characters; `suff` counts as at least 1. A surrogate pair is
// never split: a half at either cut is left out.
QString StringByAbbreviating(const QString& text, qsizetype pre, qsizetype suff);

// The first `length` bytes read as UTF-8 (no terminator needed); "" for 0;
// nothing when the bytes are not UTF-8.
std::optional<QString> StringWithCString(const char* bytes, std::size_t length);

}  // namespace NString
