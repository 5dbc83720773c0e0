// The connection record of one server: where it is, how to log in, which
// protocol and options to use, and which local and remote folders belong to it.
//
// The record persists in two forms that other parts store or send, both fixed
// file formats: a dictionary of 28 named values and a binary record of 28
// length-prefixed entries. In both the account is scrambled (EncodePass) and
// the password and proxy text travel plain, as stored records expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/CString.h"
#include "core/XString.h"
#include "platform/FileRef.h"
#include "platform/Value.h"

// Protocol codes held in `protocol`; any other code is treated as FTP.
enum EServerProtocol : std::int16_t {
    kProtocolFTP = 0,
    kProtocolSFTP = 1,
    kProtocolFTPS = 2,        // FTP with explicit TLS
    kProtocolWebDAV = 4,
    kProtocolWebDAVStorage = 10,  // a storage service whose address the windows correct
    kProtocolS3 = 11,
    kProtocolYouTube = 12,
    kProtocolPublished = 20   // taken from another computer's published address book
};

// Proxy method that tries every method in turn; only then does the extended
// method in the high byte of `fire` mean anything.
inline constexpr unsigned kProxyTryAll = 255;

// Text encoding of a server: UTF-8 in the platform's numbering.
inline constexpr std::uint32_t kServerEncodingUTF8 = 0x08000100;

// Largest binary record: its length travels in 16 bits.
inline constexpr std::size_t kMaxBinaryRecordLength = 0xFFFF;

// The record's fields with their defaults. Kept apart from CServerInfo so
// that copying can take every field but `favorid` in one step.
struct SServerFields {
    // The address-book entry the record was made from; shared, never persisted.
    std::shared_ptr<void> abObject;
    CString name;                     // display name; may be unset
    XString addr;                     // host name or number as typed
    XString user;
    XString pass;                     // plain in memory and in both forms
    XString acc;                      // plain in memory, scrambled in both forms
    CString remote{plat::UString()};  // folder to open after login
    plat::FSSpec local{0, {}};        // local folder; volume 0 when none
    bool passive = true;
    std::uint16_t fire = 0;           // proxy method; high byte: extended method
    bool remember = false;
    std::uint32_t unicode = kServerEncodingUTF8;
    bool percent = false;             // convert "%" escapes in the server's names
    bool alive = false;               // keep-alive on
    std::int16_t keepsec = 90;        // keep-alive interval in seconds
    bool listla = false;
    XString proxy;                    // host "@" user ":" password
    std::int64_t favorid = 0;         // always 0
    CString getfile{plat::UString()}; // the address book's file-path text
    CString icon{plat::UString()};
    std::int32_t index = 0;
    bool localset = false;            // `local` holds a valid folder
    std::int16_t protocol = kProtocolFTP;
    bool setperm = false;             // set permissions on uploaded items
    std::uint16_t permval = 022;      // mask: the permissions set are 0777 & ~permval
    CString shortname;                // may be unset
    bool protc = false;               // under explicit TLS keep the data channel clear
    XString HttpUrl;                  // web address of the server's files
    std::int16_t OSType = kSrvTypeUnix;
};

class CServerInfo : public SServerFields {
public:
    CServerInfo();
    // A record from the dictionary form; anything but a dictionary gives the
    // defaults, and a missing or mistyped value leaves its field's default.
    explicit CServerInfo(const plat::Value& description);
    // A record from the binary form of `length` bytes (see ReadBinaryDescription).
    CServerInfo(const char* buffer, unsigned int length);
    // Copies take every field but `favorid` and share the address-book object.
    CServerInfo(const CServerInfo& other);
    CServerInfo& operator=(const CServerInfo& other);
    virtual ~CServerInfo();

    // Every field to its default.
    void Init();

    void SetABObject(std::shared_ptr<void> object) { abObject = std::move(object); }
    void* ABObject() const { return abObject.get(); }

    // The dictionary form; nothing when the account is too long to scramble.
    std::optional<plat::Dictionary> Description() const;

    // Replaces `buffer` by the binary form and sets `length` to its size.
    // False (buffer emptied) when the record would exceed
    // kMaxBinaryRecordLength bytes or the account is too long to scramble.
    [[nodiscard]] bool BinaryDescription(plat::Data& buffer, unsigned short& length) const;

    // Reads the binary form into this record, whose fields start at their
    // defaults. Records that end after entry 25, 26 or 27 are complete. False
    // when the record is damaged (it ends inside an entry or before entry 25,
    // or an entry runs past its end); the fields read before the damage are
    // kept. Never reads outside the buffer.
    bool ReadBinaryDescription(const char* buffer, unsigned int length);

    // Splits `proxy` into host, user and password; false when it lacks "@" or
    // the ":" after it.
    bool GetProxyInfo(XString& host, XString& user, XString& password) const;
    // Null arguments count as "".
    bool SetProxyInfo(const char* host, const char* user, const char* password);

    // The proxy method; for kProxyTryAll the extended method goes to `extended`.
    unsigned GetPxMethod(unsigned* extended) const;
    static std::uint16_t ConvertPxMethod(unsigned method, unsigned extended);
    void SetPxMethod(unsigned method, unsigned extended) { fire = ConvertPxMethod(method, extended); }
    void SetPxMethod(std::uint16_t value) { fire = value; }

private:
    void ReadDictionary(const plat::Dictionary& dictionary);
};
