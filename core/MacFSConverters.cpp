// The shared text converters and the one mutex every conversion runs under.
#include "core/MacFS.h"

#include <memory>
#include <mutex>

#include "core/XThread.h"

plat::TextConverter* gFullUniNameConverter = nullptr;
plat::TextConverter* gFullRealNameConverter = nullptr;
plat::TextConverter* gUnicodeISOConverter = nullptr;
plat::TextConverter* gISOUnicodeConverter = nullptr;

bool MakeSharedTextConverters() {
    static std::once_flag once;
    static std::unique_ptr<plat::TextConverter> fullUni, fullReal, unicodeISO, isoUnicode;
    std::call_once(once, [] {
        fullUni = plat::TextConverter::Make(plat::kEncodingUTF8, plat::kEncodingUTF16);
        fullReal = plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingUTF8);
        unicodeISO = plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingISOLatin1);
        isoUnicode = plat::TextConverter::Make(plat::kEncodingISOLatin1, plat::kEncodingUTF16);
        gFullUniNameConverter = fullUni.get();
        gFullRealNameConverter = fullReal.get();
        gUnicodeISOConverter = unicodeISO.get();
        gISOUnicodeConverter = isoUnicode.get();
    });
    return gFullUniNameConverter && gFullRealNameConverter && gUnicodeISOConverter &&
           gISOUnicodeConverter;
}

CCMutex& CMacFS::Mutex() {
    // Made on first use and never destroyed, so worker threads still running
    // at exit never touch a destroyed mutex.
    static CCMutex* mutex = new CCMutex();
    return *mutex;
}
