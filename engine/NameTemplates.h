// File-name templates: the lists of wildcard patterns ("*.txt *.htm") by
// which the transfer code decides, by name, how to treat a file (sent as
// text, given the default action). A list is prepared from a preference text
// at the start of a command and emptied at its end; names match without
// regard to case.
#pragma once

#include <cstddef>
#include <memory>

#include "core/Dir.h"
#include "platform/TextConverter.h"
#include "platform/UString.h"

// One node of a template list.
struct SDir {
    SDir() = default;
    SDir(const SDir&) = delete;
    SDir& operator=(const SDir&) = delete;
    // Unlinks the rest of the list node by node, so a long list never
    // recurses deeply.
    ~SDir();

    CDir pattern;
    std::unique_ptr<SDir> next;
};

namespace NameTemplates {

// The pieces of a template text are separated by these.
inline constexpr const char* kSeparators = " ,;";
// A name given as a platform string is matched in at most this many bytes
// of the local 8-bit form.
inline constexpr std::size_t kLocalNameMax = 768;

// Empties the list, then puts each piece of the text at its front (so the
// list holds the pieces in reverse order). A text without pieces (or null)
// leaves the list empty.
void PrepareFileNameTemplates(std::unique_ptr<SDir>& list, const char* text);
// True at the first template that matches the name; an empty list or a null
// name matches nothing.
bool MatchFileNameTemplates(const SDir* list, const char* name);
// The same for a name as a platform string, converted with the local-name
// converter (null: the shared one). A name that does not convert whole is
// matched in its whole UTF-8 form, never cut.
bool MatchFileNameTemplates(const SDir* list, const plat::UString* name,
                            plat::TextConverter* localConverter = nullptr);
void RemoveFileNameTemplates(std::unique_ptr<SDir>& list);

}  // namespace NameTemplates
