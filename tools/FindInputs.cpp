/*
 * Moves the Find window's inputs between SFindInputs and a stored dictionary. Read and Write build
 * their keys with the same helper, so local and remote inputs lie side by side in one dictionary.
 * Read takes a default for whatever is absent or of the wrong kind, so a damaged entry costs only
 * itself.
 */
#include "tools/FindInputs.h"

#include <algorithm>

namespace {

std::string Key(const char* name, bool remote) { return remote ? std::string(name) + "R" : std::string(name); }

// Items that are not strings are skipped and the rest keep their order.
std::vector<std::string> Strings(const plat::Dictionary& stored, const std::string& key) {
    std::vector<std::string> out;
    const auto found = stored.find(key);
    if (found == stored.end() || !found->second.AsArray()) return out;
    for (const plat::Value& item : *found->second.AsArray())
        if (const plat::UString* text = item.AsString()) out.push_back(text->ToUTF8());
    return out;
}

bool Flag(const plat::Dictionary& stored, const std::string& key, bool fallback) {
    const auto found = stored.find(key);
    if (found == stored.end() || !found->second.AsBool()) return fallback;
    return *found->second.AsBool();
}

plat::Value Texts(const std::vector<std::string>& items) {
    plat::Array out;
    // AddTyped puts new texts in front, so this cut drops the oldest: of 11 entries, the one at
    // index 10 goes.
    for (std::size_t i = 0; i < items.size() && i < SFindInputs::kKeptEntries; ++i)
        out.emplace_back(plat::UString::Lit(items[i]));
    return plat::Value(std::move(out));
}

}  // namespace

SFindInputs SFindInputs::Read(const plat::Value& stored, bool remote) {
    SFindInputs inputs;
    const plat::Dictionary* dictionary = stored.AsDictionary();
    if (!dictionary) return inputs;
    inputs.searchFor = Strings(*dictionary, Key("SearchFor", remote));
    inputs.searchIn = Strings(*dictionary, Key("SearchIn", remote));
    inputs.findText = Strings(*dictionary, Key("FindText", remote));
    const auto name = dictionary->find(Key("Name", remote));
    if (name != dictionary->end() && name->second.AsString()) inputs.name = name->second.AsString()->ToUTF8();
    inputs.findInside = Flag(*dictionary, Key("FindInside", remote), false);
    inputs.matchCase = Flag(*dictionary, Key("Case", remote), false);
    inputs.wholeWords = Flag(*dictionary, Key("Whole", remote), false);
    inputs.subFolders = Flag(*dictionary, Key("SubFolder", remote), true);
    return inputs;
}

plat::Value SFindInputs::Write(const plat::Value& stored, bool remote) const {
    // Starting from the stored dictionary keeps the keys not set below, above all those of the
    // other kind of window; a local Write leaves "SearchForR" alone.
    plat::Dictionary dictionary = stored.AsDictionary() ? *stored.AsDictionary() : plat::Dictionary();
    dictionary[Key("SearchFor", remote)] = Texts(searchFor);
    dictionary[Key("SearchIn", remote)] = Texts(searchIn);
    dictionary[Key("FindText", remote)] = Texts(findText);
    dictionary[Key("Name", remote)] = plat::Value(plat::UString::Lit(findinputs::FirstLine(name)));
    dictionary[Key("FindInside", remote)] = plat::Value(findInside);
    dictionary[Key("Case", remote)] = plat::Value(matchCase);
    dictionary[Key("Whole", remote)] = plat::Value(wholeWords);
    dictionary[Key("SubFolder", remote)] = plat::Value(subFolders);
    return plat::Value(std::move(dictionary));
}

namespace findinputs {

std::string FirstLine(const std::string& text) {
    if (text.size() < 2) return text;
    // Either character ends the line, so "a\r\nb" gives "a", and a longer text that begins with a
    // line end gives an empty string.
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

void AddTyped(std::vector<std::string>& recent, const std::string& text) {
    // A text already in the list keeps its place and does not move to the front. The list may grow
    // past ten here; it is cut when written.
    if (text.empty() || std::find(recent.begin(), recent.end(), text) != recent.end()) return;
    recent.insert(recent.begin(), text);
}

}  // namespace findinputs
