#include "queue/TextFileText.h"

#include <QStringDecoder>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;
constexpr int kLongestSequence = 4;

// How many bytes the sequence that `lead` starts has; 0 for a byte that
// starts none.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

struct FileCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};

}  // namespace

std::size_t WholeUtf8Prefix(const char* bytes, std::size_t size) {
    // Step back over at most three continuation bytes to the last lead.
    std::size_t lead = size;
    int back = 0;
    while (lead > 0 && back < kLongestSequence) {
        --lead;
        ++back;
        const auto byte = static_cast<unsigned char>(bytes[lead]);
        if ((byte & kContinuationMask) != kContinuation) {
            const int length = SequenceLength(byte);
            return length > back ? lead : size;
        }
    }
    return size;
}

std::optional<QString> TextFromFile(const std::string& path, bool convert) {
    struct stat info {};
    std::size_t size = kViewerByteLimit;
    // A link shows its target: its size is the target's.
    if (::stat(path.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) <= kViewerByteLimit) {
        size = static_cast<std::size_t>(info.st_size);
    }
    std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(path.c_str(), "rb"));
    if (!stream) {
        return std::nullopt;
    }
    if (size == 0) {
        return QString("");
    }
    std::vector<char> buffer(size);
    const std::size_t got = std::fread(buffer.data(), 1, size, stream.get());
    if (got == 0) {
        return QString("");
    }
    if (convert) {
        // A prefix cut mid-character keeps every whole character before it.
        const std::size_t whole = WholeUtf8Prefix(buffer.data(), got);
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(QByteArrayView(buffer.data(), static_cast<qsizetype>(whole)));
        if (!decoder.hasError()) {
            return text;
        }
    }
    return QString::fromLocal8Bit(buffer.data(), static_cast<qsizetype>(got));
}
