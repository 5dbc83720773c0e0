// Typed preference readers with fallbacks, and the stored forms of
// passwords, colours and file references.
#include "services/NAppHelp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Codecs.h"
#include "core/MacFS.h"
#include "platform/Encoding.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"

namespace NAppHelp {

namespace {

using plat::Dictionary;
using plat::UString;
using plat::Value;

const Value* Find(const Dictionary& prefs, const std::string& key) {
    auto it = prefs.find(key);
    return it == prefs.end() ? nullptr : &it->second;
}

// A real number cut toward zero and held inside the 64-bit range (NaN as 0).
std::int64_t ClampedInteger(double real) {
    constexpr double kLimit = 9.2e18;
    if (std::isnan(real)) return 0;
    return static_cast<std::int64_t>(std::clamp(real, -kLimit, kLimit));
}

// Booleans, integers and reals all count as numbers, as stored preferences
// may hold any of them for a switch or a count.
std::optional<std::int64_t> IntegerOf(const Value* value) {
    if (value == nullptr) return std::nullopt;
    if (const bool* b = value->AsBool()) return *b ? 1 : 0;
    if (const std::int64_t* i = value->AsInteger()) return *i;
    if (const double* r = value->AsReal()) return ClampedInteger(*r);
    return std::nullopt;
}

std::optional<double> RealOf(const Value* value) {
    if (value == nullptr) return std::nullopt;
    if (const double* r = value->AsReal()) return *r;
    if (auto i = IntegerOf(value)) return static_cast<double>(*i);
    return std::nullopt;
}

bool ReadBool(const Value* value, bool def) {
    if (value != nullptr && value->AsReal() != nullptr) return *value->AsReal() != 0.0;
    auto i = IntegerOf(value);
    return i ? *i != 0 : def;
}

// Wider integers are cut to their low bits, as a number's int value is.
int ReadInt(const Value* value, int def) {
    auto i = IntegerOf(value);
    return i ? static_cast<int>(*i) : def;
}

unsigned ReadUInt(const Value* value, unsigned def) {
    auto i = IntegerOf(value);
    return i ? static_cast<unsigned>(*i) : def;
}

float ReadFloat(const Value* value, float def) {
    auto r = RealOf(value);
    return r ? static_cast<float>(*r) : def;
}

std::optional<UString> ReadString(const Value* value, std::optional<UString> def) {
    if (value != nullptr && value->AsString() != nullptr) return *value->AsString();
    return def;
}

}  // namespace

bool GetBoolFromPrefsOrSetDef(const Dictionary& prefs, const std::string& key, bool def) {
    return ReadBool(Find(prefs, key), def);
}

int GetIntFromPrefsOrSetDef(const Dictionary& prefs, const std::string& key, int def) {
    return ReadInt(Find(prefs, key), def);
}

unsigned GetUIntFromPrefsOrSetDef(const Dictionary& prefs, const std::string& key, unsigned def) {
    return ReadUInt(Find(prefs, key), def);
}

float GetFloatFromPrefsOrSetDef(const Dictionary& prefs, const std::string& key, float def) {
    return ReadFloat(Find(prefs, key), def);
}

std::optional<UString> GetStringFromPrefsOrSetDef(const Dictionary& prefs, const std::string& key,
                                                  std::optional<UString> def) {
    return ReadString(Find(prefs, key), std::move(def));
}

bool GetBoolFromPrefsOrSetDef(const plat::UserDefaults& prefs, const std::string& key, bool def) {
    Value value = prefs.Get(key);
    return ReadBool(&value, def);
}

int GetIntFromPrefsOrSetDef(const plat::UserDefaults& prefs, const std::string& key, int def) {
    Value value = prefs.Get(key);
    return ReadInt(&value, def);
}

unsigned GetUIntFromPrefsOrSetDef(const plat::UserDefaults& prefs, const std::string& key,
                                  unsigned def) {
    Value value = prefs.Get(key);
    return ReadUInt(&value, def);
}

float GetFloatFromPrefsOrSetDef(const plat::UserDefaults& prefs, const std::string& key,
                                float def) {
    Value value = prefs.Get(key);
    return ReadFloat(&value, def);
}

std::optional<UString> GetStringFromPrefsOrSetDef(const plat::UserDefaults& prefs,
                                                  const std::string& key,
                                                  std::optional<UString> def) {
    Value value = prefs.Get(key);
    return ReadString(&value, std::move(def));
}

// --- Passwords ---

namespace {

bool IsScrambledForm(const UString& stored) {
    if (stored.Empty()) return false;
    char16_t first = stored.At(0);
    return first == kPassMarkerBase64 || first == kPassMarkerRaw || first == kPassMarkerXor;
}

// The stored text as the bytes it was made of: the current form is plain
// ASCII; the older forms were kept as Mac OS Roman text. Units outside that
// give their low byte.
std::string ScrambledBytes(const UString& stored) {
    if (auto roman = stored.ToBytes(plat::kEncodingMacRoman)) return *roman;
    std::string bytes;
    for (char16_t unit : stored.Units()) bytes.push_back(static_cast<char>(unit & 0xFF));
    return bytes;
}

// Clear texts are written as UTF-8; anything else is read as Mac OS Roman,
// where every byte is a character.
UString ClearText(const std::string& bytes) {
    if (auto text = UString::FromUTF8(bytes)) return *text;
    return UString::FromBytes(bytes, plat::kEncodingMacRoman).value_or(UString());
}

}  // namespace

std::optional<UString> GetPasswordFromPrefsOrSetDef(const Dictionary& prefs, const std::string& key,
                                                    std::optional<UString> def) {
    const Value* value = Find(prefs, key);
    if (value == nullptr || value->AsString() == nullptr) return def;
    const UString& stored = *value->AsString();
    // A text without a marker is the clear text already.
    if (!IsScrambledForm(stored)) return stored;
    auto clear = UnscramblePass(ScrambledBytes(stored));
    // Damaged Base64 would give a wrong password; the default is safer.
    if (!clear) return def;
    return ClearText(*clear);
}

bool SetPasswordIntoPrefs(Dictionary& prefs, const std::string& key, const UString& password) {
    auto scrambled = ScramblePass(password.ToUTF8());
    if (!scrambled) return false;
    prefs[key] = Value(UString::Lit(*scrambled));
    return true;
}

// --- Colours ---

namespace {

const char* const kColorSuffixes[] = {"R", "G", "B"};

}  // namespace

std::optional<CalibratedColor> GetColorFromPrefsOrSetDef(const Dictionary& prefs,
                                                         const std::string& key,
                                                         std::optional<CalibratedColor> def) {
    float components[3];
    for (int i = 0; i < 3; ++i) {
        auto real = RealOf(Find(prefs, key + kColorSuffixes[i]));
        if (!real) return def;
        components[i] = static_cast<float>(*real);
    }
    return CalibratedColor{components[0], components[1], components[2], 1.0f};
}

void SetColorToPrefs(Dictionary& prefs, const CalibratedColor& color, const std::string& key) {
    const float components[3] = {color.red, color.green, color.blue};
    for (int i = 0; i < 3; ++i) prefs[key + kColorSuffixes[i]] = Value(static_cast<double>(components[i]));
}

// --- File references ---

namespace {

const char kOldNameSuffix[] = "N";
const char kOldVolumeSuffix[] = "V";
const char kOldParentSuffix[] = "P";

UString DisksRootText() { return plat::LocalizedString("MsgDisksView"); }

bool ReadSpecPath(const UString& path, plat::FSSpec& spec, UString* fullPath) {
    if (!CMacFS::NSPathToSpec(path, spec)) return false;
    if (fullPath != nullptr) *fullPath = path;
    return true;
}

// The older form named an item by volume, parent folder number and name.
// Folder numbers do not survive on this system, so only a name that is a
// whole path can still be turned into a path.
bool ReadOldSpec(const Dictionary& prefs, plat::FSSpec& spec, const std::string& key,
                 UString* fullPath) {
    const Value* name = Find(prefs, key + kOldNameSuffix);
    if (name == nullptr || name->AsString() == nullptr) return false;
    UString shortName = name->AsString()->Substring(0, kOldSpecNameMax);
    spec.volume = static_cast<std::int16_t>(IntegerOf(Find(prefs, key + kOldVolumeSuffix)).value_or(0));
    spec.path = shortName.ToUTF8();
    if (fullPath == nullptr) return true;
    if (!shortName.HasPrefix(UString::Lit("/"))) return false;
    *fullPath = shortName;
    return true;
}

}  // namespace

bool GetSpecFromPrefs(const Dictionary& prefs, plat::FSSpec& spec, const std::string& key,
                      UString* fullPath) {
    spec.volume = 0;
    const Value* stored = Find(prefs, key);
    if (stored != nullptr && stored->AsString() != nullptr)
        return ReadSpecPath(*stored->AsString(), spec, fullPath);
    return ReadOldSpec(prefs, spec, key, fullPath);
}

bool SetSpecIntoPrefs(Dictionary& prefs, const plat::FSSpec& spec, const std::string& key) {
    if (spec.volume == 0) {
        prefs[key] = Value(DisksRootText());
        return true;
    }
    if (spec.path.empty()) return false;
    // A name that is not UTF-8 cannot be stored as text and read back as the
    // same path.
    auto path = UString::FromUTF8(spec.path);
    if (!path) return false;
    prefs[key] = Value(*path);
    return true;
}

void RemoveOldSpecFormat(Dictionary& prefs, const std::string& key) {
    for (const char* suffix : {kOldNameSuffix, kOldVolumeSuffix, kOldParentSuffix})
        prefs.erase(key + suffix);
}

}  // namespace NAppHelp

bool GetSpecFromPrefs(const plat::Dictionary& prefs, plat::FSSpec& spec, const std::string& key,
                      plat::UString* fullPath) {
    plat::UString path;
    bool found = NAppHelp::GetSpecFromPrefs(prefs, spec, key, fullPath != nullptr ? &path : nullptr);
    if (fullPath != nullptr && !path.Empty()) *fullPath = path;
    return found;
}
