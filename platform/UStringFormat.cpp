// Format: printf-like templates over UString.
//
// Templates come from string tables that people edit, so every template is
// treated as untrusted: a malformed or unsupported conversion, a missing
// argument or one of the wrong kind makes the whole call give nothing instead
// of reading past the arguments. %n is never supported.
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <sys/types.h>

#include "platform/UString.h"

namespace plat {

namespace {

// Widths and precisions above this are refused: no message needs them and
// they would let a template ask for arbitrarily large buffers.
constexpr int kMaxFieldWidth = 4096;

enum class Length { None, Char, Short, Long, LongLong, Size, Max, PtrDiff, LongDouble };

struct Directive {
    std::optional<std::size_t> argIndex;  // 0-based; empty means "the next one"
    bool minus = false, plus = false, space = false, hash = false, zero = false;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    Length length = Length::None;
    char16_t conversion = 0;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Numbers print with "." whatever locale the program runs under.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// printf into a std::string; nothing when the C library reports an error.
template <typename T>
std::optional<std::string> PrintNumber(const std::string& directive, T value) {
    locale_t c = CLocale();
    locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    int needed = std::snprintf(nullptr, 0, directive.c_str(), value);
    std::string out;
    if (needed >= 0) {
        out.resize(static_cast<std::size_t>(needed) + 1);
        needed = std::snprintf(out.data(), out.size(), directive.c_str(), value);
        out.resize(needed >= 0 ? static_cast<std::size_t>(needed) : 0);
    }
    if (c) uselocale(previous);
    if (needed < 0) return std::nullopt;
    return out;
}

class Formatter {
public:
    Formatter(const std::u16string& templ, const std::vector<FormatArg>& args)
        : t_(templ), args_(args) {}

    std::optional<UString> Run() {
        while (pos_ < t_.size()) {
            char16_t c = t_[pos_++];
            if (c != u'%') {
                out_.push_back(c);
                continue;
            }
            if (!Conversion()) return std::nullopt;
        }
        return UString(std::move(out_));
    }

private:
    char16_t Peek() const { return pos_ < t_.size() ? t_[pos_] : 0; }

    // Reads a decimal number; false when it exceeds kMaxFieldWidth.
    bool Number(int& value) {
        value = 0;
        while (IsDigit(Peek())) {
            value = value * 10 + (t_[pos_++] - u'0');
            if (value > kMaxFieldWidth) return false;
        }
        return true;
    }

    // "n$" after a "%" or a "*": a 1-based argument position. Leaves the
    // position unchanged when the digits are not followed by "$".
    void Position(std::optional<std::size_t>& index) {
        std::size_t start = pos_;
        if (!IsDigit(Peek()) || Peek() == u'0') return;
        int n;
        if (Number(n) && Peek() == u'$') {
            ++pos_;
            index = static_cast<std::size_t>(n - 1);
            return;
        }
        pos_ = start;  // digits without "$" are a width
    }

    const FormatArg* Arg(const std::optional<std::size_t>& index) {
        std::size_t i = index ? *index : next_++;
        return i < args_.size() ? &args_[i] : nullptr;
    }

    // A width or precision given as "*" (or "*n$"): an integer argument.
    bool StarValue(int& value) {
        std::optional<std::size_t> index;
        Position(index);
        const FormatArg* arg = Arg(index);
        if (!arg) return false;
        long long v;
        if (arg->kind == FormatArg::Kind::Signed) {
            v = arg->signedValue;
        } else if (arg->kind == FormatArg::Kind::Unsigned && arg->unsignedValue <= kMaxFieldWidth) {
            v = static_cast<long long>(arg->unsignedValue);
        } else {
            return false;
        }
        if (v > kMaxFieldWidth || v < -kMaxFieldWidth) return false;
        value = static_cast<int>(v);
        return true;
    }

    void Flags(Directive& s) {
        for (;; ++pos_) {
            switch (Peek()) {
                case u'-': s.minus = true; break;
                case u'+': s.plus = true; break;
                case u' ': s.space = true; break;
                case u'#': s.hash = true; break;
                case u'0': s.zero = true; break;
                default: return;
            }
        }
    }

    bool Width(Directive& s) {
        if (IsDigit(Peek())) return Number(s.width);
        if (Peek() != u'*') return true;
        ++pos_;
        int w;
        if (!StarValue(w)) return false;
        if (w < 0) {  // a negative width from an argument means left-justified
            s.minus = true;
            w = -w;
        }
        s.width = w;
        return true;
    }

    bool Precision(Directive& s) {
        if (Peek() != u'.') return true;
        ++pos_;
        if (Peek() != u'*') return Number(s.precision);
        ++pos_;
        int p;
        if (!StarValue(p)) return false;
        s.precision = p < 0 ? -1 : p;  // a negative precision counts as none
        return true;
    }

    void LengthModifier(Directive& s) {
        auto take = [&](char16_t c) {
            if (Peek() != c) return false;
            ++pos_;
            return true;
        };
        if (take(u'h')) s.length = take(u'h') ? Length::Char : Length::Short;
        else if (take(u'l')) s.length = take(u'l') ? Length::LongLong : Length::Long;
        else if (take(u'q')) s.length = Length::LongLong;
        else if (take(u'z')) s.length = Length::Size;
        else if (take(u'j')) s.length = Length::Max;
        else if (take(u't')) s.length = Length::PtrDiff;
        else if (take(u'L')) s.length = Length::LongDouble;
    }

    bool Conversion() {
        if (Peek() == u'%') {
            ++pos_;
            out_.push_back(u'%');
            return true;
        }
        Directive s;
        Position(s.argIndex);
        Flags(s);
        if (!Width(s) || !Precision(s)) return false;
        LengthModifier(s);
        if (pos_ >= t_.size()) return false;  // a stray "%" at the end
        s.conversion = t_[pos_++];
        return Render(s);
    }

    bool Render(const Directive& s) {
        switch (s.conversion) {
            case u'@':
            case u's':
                return s.length == Length::None && RenderText(s);
            case u'c':
            case u'C':
                return RenderChar(s);
            case u'd': case u'i': case u'u': case u'o': case u'x': case u'X':
                return RenderInteger(s);
            case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
                return RenderReal(s);
            case u'p':
                return s.length == Length::None && RenderPointer(s);
            default:  // includes %n, which would write through an argument
                return false;
        }
    }

    void Pad(const Directive& s, std::u16string text) {
        std::size_t width = s.width < 0 ? 0 : static_cast<std::size_t>(s.width);
        if (text.size() < width && !s.minus) out_.append(width - text.size(), u' ');
        out_ += text;
        if (text.size() < width && s.minus) out_.append(width - text.size(), u' ');
    }

    // %s and %@ both take text: a C string argument or a string object.
    bool RenderText(const Directive& s) {
        const FormatArg* arg = Arg(s.argIndex);
        if (!arg) return false;
        std::u16string text;
        if (arg->kind == FormatArg::Kind::Object) {
            text = arg->object.Units();
        } else if (arg->kind == FormatArg::Kind::CString) {
            text = CStringUnits(arg->cstring);
        } else {
            return false;
        }
        if (s.precision >= 0 && text.size() > static_cast<std::size_t>(s.precision)) {
            std::size_t cut = static_cast<std::size_t>(s.precision);
            // Do not split a surrogate pair.
            if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
            text.resize(cut);
        }
        Pad(s, std::move(text));
        return true;
    }

    // C text is read as UTF-8; bytes that are not UTF-8 are read as Mac OS
    // Roman (the local 8-bit encoding, which maps every byte), so no text is
    // lost. Like C, the text ends at a zero byte.
    static std::u16string CStringUnits(const std::string& bytes) {
        std::string_view view(bytes.c_str());
        if (auto units = UnitsFromUTF8(view)) return *units;
        return DecodeBytes(view, kEncodingMacRoman).value_or(std::u16string());
    }

    static bool IntegerValue(const FormatArg* arg, unsigned long long& bits) {
        if (!arg) return false;
        if (arg->kind == FormatArg::Kind::Signed) {
            bits = static_cast<unsigned long long>(arg->signedValue);
        } else if (arg->kind == FormatArg::Kind::Unsigned) {
            bits = arg->unsignedValue;
        } else {
            return false;
        }
        return true;
    }

    // %c is one 8-bit character (read as Latin-1), %C and %lc one UTF-16 unit.
    bool RenderChar(const Directive& s) {
        bool wide = s.conversion == u'C' || s.length == Length::Long;
        if (s.length != Length::None && !(s.conversion == u'c' && s.length == Length::Long)) return false;
        unsigned long long bits;
        if (!IntegerValue(Arg(s.argIndex), bits)) return false;
        Pad(s, std::u16string(1, static_cast<char16_t>(wide ? bits & 0xFFFF : bits & 0xFF)));
        return true;
    }

    std::string NumberDirective(const Directive& s, const char* lengthText) const {
        std::string directive = "%";
        if (s.minus) directive += '-';
        if (s.plus) directive += '+';
        if (s.space) directive += ' ';
        if (s.hash) directive += '#';
        if (s.zero) directive += '0';
        if (s.width >= 0) directive += std::to_string(s.width);
        if (s.precision >= 0) directive += '.' + std::to_string(s.precision);
        directive += lengthText;
        directive += static_cast<char>(s.conversion);
        return directive;
    }

    // The argument narrowed to the type its length modifier names, as C would.
    static long long SignedAs(Length length, unsigned long long bits) {
        switch (length) {
            case Length::Char: return static_cast<signed char>(bits);
            case Length::Short: return static_cast<short>(bits);
            case Length::None: return static_cast<int>(bits);
            case Length::Long: return static_cast<long>(bits);
            case Length::Size: return static_cast<ssize_t>(bits);
            case Length::PtrDiff: return static_cast<std::ptrdiff_t>(bits);
            default: return static_cast<long long>(bits);
        }
    }

    static unsigned long long UnsignedAs(Length length, unsigned long long bits) {
        switch (length) {
            case Length::Char: return static_cast<unsigned char>(bits);
            case Length::Short: return static_cast<unsigned short>(bits);
            case Length::None: return static_cast<unsigned int>(bits);
            case Length::Long: return static_cast<unsigned long>(bits);
            case Length::Size: return static_cast<std::size_t>(bits);
            default: return bits;
        }
    }

    bool RenderInteger(const Directive& s) {
        if (s.length == Length::LongDouble) return false;
        unsigned long long bits;
        if (!IntegerValue(Arg(s.argIndex), bits)) return false;
        bool isSigned = s.conversion == u'd' || s.conversion == u'i';
        auto text = isSigned ? PrintNumber(NumberDirective(s, "ll"), SignedAs(s.length, bits))
                             : PrintNumber(NumberDirective(s, "ll"), UnsignedAs(s.length, bits));
        return AppendAscii(text);
    }

    bool RenderReal(const Directive& s) {
        if (s.length != Length::None && s.length != Length::Long && s.length != Length::LongDouble) {
            return false;
        }
        const FormatArg* arg = Arg(s.argIndex);
        if (!arg || arg->kind != FormatArg::Kind::Double) return false;
        return AppendAscii(PrintNumber(NumberDirective(s, ""), arg->doubleValue));
    }

    bool RenderPointer(const Directive& s) {
        unsigned long long bits;
        if (!IntegerValue(Arg(s.argIndex), bits)) return false;
        auto hex = PrintNumber("%llx", bits);
        if (!hex) return false;
        std::string text = "0x" + *hex;
        Pad(s, std::u16string(text.begin(), text.end()));
        return true;
    }

    bool AppendAscii(const std::optional<std::string>& text) {
        if (!text) return false;
        out_.append(text->begin(), text->end());
        return true;
    }

    const std::u16string& t_;
    const std::vector<FormatArg>& args_;
    std::size_t pos_ = 0;
    std::size_t next_ = 0;
    std::u16string out_;
};

}  // namespace

std::optional<UString> Format(const UString& templ, const std::vector<FormatArg>& args) {
    return Formatter(templ.Units(), args).Run();
}

}  // namespace plat
